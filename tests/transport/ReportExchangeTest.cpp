// One command exchange: framing on the wire, the echo, the status, and every
// transport failure with its code.

#include <gtest/gtest.h>

#include <vector>

#include "support/VirtualBench.h"
#include "transport/DeviceTables.h"
#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

using sim::Fault;
using sim::FaultKind;

class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        device = bus.plug();
        std::vector<std::uint32_t> serials;
        ZStimulator::scanForDevices(serials);
        ASSERT_EQ(usb.selectDevice(0), ZResult::Success);
        ASSERT_EQ(usb.openDevice(), ZResult::Success);
    }

    ZResult send(const Report& request) {
        Report response{};
        return usb.exchangeReport(request, response);
    }

    void inject(FaultKind kind, std::uint8_t value = 0) {
        Fault fault;
        fault.kind = kind;
        fault.value = value;
        device->injectFault(fault);
    }

    sim::VirtualBus bus;
    std::shared_ptr<sim::VirtualStimulator> device;
    USBInterface usb{0x04D8, 0x003F};
};

TEST_F(Exchange, WritesReportIdZeroThenTheZeroPaddedPayload) {
    EXPECT_EQ(usb.stop(), ZResult::Success);
    EXPECT_EQ(usb.wait(500), ZResult::Success);
    const auto requests = device->requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::uint8_t> stop(65, 0);
    stop[1] = 0x0A;
    EXPECT_EQ(requests[0], stop);
    std::vector<std::uint8_t> wait(65, 0);
    wait[1] = 0x05;
    wait[2] = 0x01;
    wait[3] = 0xF4;
    EXPECT_EQ(requests[1], wait);
}

TEST_F(Exchange, DeviceNotAttachedSendsNothing) {
    deviceTables().deviceAttached[0] = 0;
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);
    EXPECT_TRUE(device->log().empty());
}

TEST_F(Exchange, EchoAndStatusDecideTheResult) {
    const struct {
        FaultKind kind;
        std::uint8_t value;
        ZResult expected;
    } cases[] = {
        {FaultKind::ForcedStatus, 1, ZResult::Success},
        {FaultKind::ForcedStatus, 0, ZResult::DeviceFailure},
        {FaultKind::ForcedStatus, 31, ZResult::DeviceLocked},
        {FaultKind::ForcedStatus, 32, ZResult::UnexpectedStatus},
        {FaultKind::ForcedStatus, 255, ZResult::UnexpectedStatus},
        {FaultKind::WrongEcho, 0x0B, ZResult::WrongResponse},  // even with status 1
    };
    for (const auto& c : cases) {
        inject(c.kind, c.value);
        EXPECT_EQ(usb.stop(), c.expected) << int{c.value};
    }
}

TEST_F(Exchange, MaintenanceCommandsAreEchoedAsZero) {
    EXPECT_EQ(usb.EraseEeprom(), ZResult::Success);
    inject(FaultKind::WrongEcho, 0xF6);
    EXPECT_EQ(usb.EraseEeprom(), ZResult::WrongResponse);
}

TEST_F(Exchange, TransportFailuresHaveTheirCodes) {
    const struct {
        FaultKind kind;
        std::uint8_t value;
        ZResult expected;
        std::size_t requestsWritten;
    } cases[] = {
        {FaultKind::WriteFails, 0, ZResult::WriteFailed, 0},
        {FaultKind::ReadFails, 0, ZResult::ReadFailed, 1},
        {FaultKind::LongRead, 0, ZResult::ReadFailed, 1},
        // A short answer leaves the missing bytes 0: one byte keeps the echo but
        // has no status, which reads as status 0.
        {FaultKind::ShortRead, 1, ZResult::DeviceFailure, 1},
        {FaultKind::ShortRead, 2, ZResult::Success, 1},
    };
    for (const auto& c : cases) {
        device->clearLog();
        inject(c.kind, c.value);
        EXPECT_EQ(usb.stop(), c.expected) << static_cast<int>(c.kind);
        EXPECT_EQ(device->requests().size(), c.requestsWritten) << static_cast<int>(c.kind);
        // The device stays open and usable after any failure.
        EXPECT_EQ(usb.stop(), ZResult::Success);
    }
}

// Callers do not clear the response: a failed exchange writes it all zeros, so
// no byte of an earlier answer or of the stack ever reads as this one.
TEST_F(Exchange, AFailedExchangeLeavesTheResponseAllZeros) {
    const Report cleared{};
    for (const FaultKind kind :
         {FaultKind::WriteFails, FaultKind::ReadFails, FaultKind::LongRead}) {
        inject(kind);
        Report response;
        response.fill(0xAA);
        EXPECT_NE(usb.exchangeReport(makeRequest(command::Stop), response), ZResult::Success);
        EXPECT_EQ(response, cleared) << static_cast<int>(kind);
    }
    deviceTables().deviceAttached[0] = 0;
    Report response;
    response.fill(0xAA);
    EXPECT_EQ(usb.exchangeReport(makeRequest(command::Stop), response), ZResult::DeviceNotAttached);
    EXPECT_EQ(response, cleared);
}

TEST_F(Exchange, WrongEchoLeavesTheCallersRecordUntouched) {
    inject(FaultKind::WrongEcho, 0);
    ZOutputMeasurement measurement{{7, 7, 7, 7, 7}};
    EXPECT_EQ(usb.measureOutputVoltage(&measurement, 0, 1), ZResult::WrongResponse);
    EXPECT_EQ(measurement.measurement[0], 7);
}

TEST_F(Exchange, DeviceThatNeverAnswersGivesReadFailedAfterTheTimeOut) {
    // A short wait: the bound is what matters here, not its five seconds.
    usb.setResponseTimeout(20);
    inject(FaultKind::NoAnswer);
    EXPECT_EQ(usb.stop(), ZResult::ReadFailed);
    // The request went out and the device never answered it.
    const auto log = device->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].direction, sim::WireRecord::Direction::Request);
    EXPECT_EQ(usb.stop(), ZResult::Success);
}

TEST_F(Exchange, LateAnswerIsNotTakenForTheNextCommandsAnswer) {
    // The answer to the first read-pattern command arrives after its read gave
    // up; the next command must get its own answer, not that stale one.
    Fault late;
    late.kind = FaultKind::LateAnswer;
    device->injectFault(late);
    ZMaxOutputVoltage voltage{};
    EXPECT_EQ(usb.maxOutputVoltage(&voltage, 0, ZOCVolt::Level0), ZResult::ReadFailed);
    EXPECT_EQ(usb.stop(), ZResult::Success);
    ZSequenceStatus status{};
    EXPECT_EQ(usb.readSequenceStatus(&status), ZResult::Success);
}

// The device refuses the first stop, but its answer misses the read and arrives
// just after, when the next stop is already on its way: that stop must report
// its own answer, not the old refusal, although the echo matches.
TEST_F(Exchange, AnAnswerThatMissedItsReadIsNeverTakenForTheNextOne) {
    Fault stray;
    stray.kind = FaultKind::StrayAnswer;
    device->injectFault(stray);
    Fault refused;
    refused.kind = FaultKind::ForcedStatus;
    refused.value = 2;
    device->injectFault(refused);

    EXPECT_EQ(usb.stop(), ZResult::ReadFailed);
    EXPECT_EQ(usb.stop(), ZResult::Success);
    EXPECT_EQ(device->requests().size(), 2u);
}

TEST_F(Exchange, UnpluggedDeviceFailsTheExchange) {
    // The hot-plug monitor has closed the device and marked it absent.
    bus.unplug(device);
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(Exchange, AHandleOnAVanishedDeviceFailsTheWrite) {
    // The monitor leaves an interface set to another product alone, so it keeps
    // its handle, and the handle fails.
    const ConnectionParams other{sizeof(ConnectionParams), 0, 0x04D8, 0x0040};
    ASSERT_EQ(usb.setDeviceIdentity(&other), ZResult::Success);
    bus.unplug(device);
    EXPECT_EQ(usb.stop(), ZResult::WriteFailed);
}

}  // namespace
}  // namespace zstim::test
