// The virtual wire: the report log, injected faults, handles across unplugging,
// enumeration, and the bus standing in for the process's HID layer.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

// Only kind and value are set here; command, subCommand, skip and times keep their defaults, and
// EachFaultKindStrikesOnce expects those defaults to strike the next request exactly once.
Fault fault(FaultKind kind, std::uint8_t value = 0) {
    Fault f;
    f.kind = kind;
    f.value = value;
    return f;
}

// Keeps the enumeration order, so tests can compare where each device sits on the bus.
std::vector<std::string> pathsOf(const std::vector<HidDeviceEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

class Wire : public SimBench {};

// Each exchange logs two records: the request as the full 65-byte output report, and the response
// as the bytes the read delivered. Two exchanges therefore give four records, while requests()
// holds only the two output reports.
TEST_F(Wire, LogHoldsEveryReportOldestFirst) {
    auto handle = plugAndOpen();
    const Bytes first = transact(*handle, {0x12});
    const Bytes second = transact(*handle, {0x15, 2});
    const auto log = device->log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].direction, WireRecord::Direction::Request);
    EXPECT_EQ(log[0].bytes, outputReport({0x12}));
    EXPECT_EQ(log[1].direction, WireRecord::Direction::Response);
    EXPECT_EQ(log[1].bytes, first);
    EXPECT_EQ(log[2].bytes, outputReport({0x15, 2}));
    EXPECT_EQ(log[3].bytes, second);
    EXPECT_EQ(device->requests(),
              (std::vector<Bytes>{outputReport({0x12}), outputReport({0x15, 2})}));
    device->clearLog();
    EXPECT_TRUE(device->log().empty());
}

TEST_F(Wire, EachFaultKindStrikesOnce) {
    auto handle = plugAndOpen();
    // A write fault drops the request before it is logged. Read faults change only the answer, so
    // the mode still becomes 1. A forced status keeps the request from being carried out; forcing
    // 1 onto the mode-4 request reports success while the mode stays 0.
    const struct {
        Fault fault;
        Bytes request;
        int written;
        int received;  // of a read with a short time-out
        Bytes answerStart;
        std::uint8_t modeAfter;  // the trigger mode shows whether the request was carried out
    } cases[] = {
        {fault(FaultKind::WriteFails), {0x15, 1}, -1, 0, {}, 0},
        {fault(FaultKind::ReadFails), {0x15, 1}, 65, -1, {}, 1},
        {fault(FaultKind::NoAnswer), {0x15, 1}, 65, 0, {}, 1},
        {fault(FaultKind::ShortRead, 1), {0x15, 1}, 65, 1, {0x15}, 1},
        {fault(FaultKind::LongRead), {0x15, 1}, 65, 65, {0x15, 1}, 1},
        {fault(FaultKind::WrongEcho, 0x44), {0x15, 1}, 65, 64, {0x44, 1}, 1},
        {fault(FaultKind::ForcedStatus, 9), {0x15, 1}, 65, 64, {0x15, 9}, 0},
        {fault(FaultKind::ForcedStatus, 1), {0x15, 4}, 65, 64, {0x15, 1}, 0},
    };
    // Each case first sends request 0x16, which must bring the trigger mode back to 0 for the 0
    // rows to hold. It then clears the log, so requests() and triggerMode() reflect only that
    // case.
    for (const auto& c : cases) {
        const auto kind = static_cast<int>(c.fault.kind);
        ASSERT_EQ(statusOf(*handle, {0x16}), 1);
        device->clearLog();
        device->injectFault(c.fault);
        const Bytes request = outputReport(c.request);
        EXPECT_EQ(handle->write(request.data(), request.size()), c.written) << kind;
        EXPECT_EQ(device->requests().size(), c.written > 0 ? 1u : 0u) << kind;
        Bytes answer(80, 0);
        EXPECT_EQ(handle->read(answer.data(), answer.size(), 20), c.received) << kind;
        // Only the expected prefix is compared, so an empty prefix, as for the failed reads,
        // always passes.
        EXPECT_TRUE(std::equal(c.answerStart.begin(), c.answerStart.end(), answer.begin())) << kind;
        EXPECT_EQ(device->triggerMode(), c.modeAfter) << kind;
        // One strike only: the next exchange is clean.
        EXPECT_EQ(statusOf(*handle, {0x12}), 1) << kind;
    }
}

// A nonzero report id is rejected at the write itself. Nothing reaches the log or the trigger
// mode, no answer is queued for the poll to find, and the handle stays usable for the next request
// with id 0.
TEST_F(Wire, ReportIdsOtherThanZeroAreRefused) {
    auto handle = plugAndOpen();
    Bytes numbered = outputReport({0x15, 1});
    numbered[0] = 1;
    EXPECT_EQ(handle->write(numbered.data(), numbered.size()), -1);
    EXPECT_TRUE(device->log().empty());
    EXPECT_EQ(device->triggerMode(), 0);  // the firmware never saw it
    Bytes answer(64, 0);
    EXPECT_EQ(handle->read(answer.data(), answer.size(), 0), 0);
    EXPECT_EQ(statusOf(*handle, {0x15, 1}), 1);
}

// A zero time-out poll leaves the late answer pending, but the one-second read gives up on it. The
// answer is delivered anyway, so the next exchange reads the 0x15 echo first and its own 0x12
// answer waits behind it.
TEST_F(Wire, LateAnswerIsQueuedWhenTheReadGivesUp) {
    auto handle = plugAndOpen();
    device->injectFault(fault(FaultKind::LateAnswer));
    const Bytes request = outputReport({0x15, 3});
    ASSERT_EQ(handle->write(request.data(), request.size()), 65);
    Bytes answer(64, 0);
    EXPECT_EQ(handle->read(answer.data(), answer.size(), 0), 0);  // a poll does not give up
    EXPECT_EQ(handle->read(answer.data(), answer.size(), 1000), 0);
    // The answer now waits as a stale report ahead of the next one.
    const Bytes next = transact(*handle, {0x12});
    EXPECT_EQ(next.at(0), 0x15);
    EXPECT_EQ(handle->read(answer.data(), answer.size(), 0), 64);
    EXPECT_EQ(answer[0], 0x12);
}

// The forced status matches only 0x16 and skips one match, so the four stop requests answer 1, 7,
// 7, 1: skipped, struck twice, then spent. The echo fault with times -1 strikes every 0x00/0xF2
// request and never 0x00/0xF1, until clearFaults.
TEST_F(Wire, FaultsCountSkipsTimesAndFilters) {
    auto handle = plugAndOpen();
    Fault forced = fault(FaultKind::ForcedStatus, 7);
    forced.command = 0x16;
    forced.skip = 1;
    forced.times = 2;
    device->injectFault(forced);
    Fault echo = fault(FaultKind::WrongEcho, 0x77);
    echo.command = 0x00;
    echo.subCommand = 0xF2;
    echo.times = -1;
    device->injectFault(echo);

    std::vector<int> stopStatuses;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(statusOf(*handle, {0x12}), 1);  // filtered out: not counted
        stopStatuses.push_back(statusOf(*handle, {0x16}));
    }
    EXPECT_EQ(stopStatuses, (std::vector<int>{1, 7, 7, 1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(transact(*handle, {0x00, 0xF1}).at(0), 0x00);
        EXPECT_EQ(transact(*handle, {0x00, 0xF2}).at(0), 0x77);
    }
    device->clearFaults();
    EXPECT_EQ(transact(*handle, {0x00, 0xF2}).at(0), 0x00);
}

// The second handle never wrote, yet a poll finds the same 64-byte answer.
TEST_F(Wire, EveryOpenHandleReceivesEachAnswer) {
    auto first = plugAndOpen();
    auto second = open(device);
    ASSERT_NE(second, nullptr);
    const Bytes answer = transact(*first, {0x12});
    Bytes copy(64, 0);
    ASSERT_EQ(second->read(copy.data(), copy.size(), 0), 64);
    EXPECT_EQ(copy, answer);
}

// The devices plugged before and after the one under test show that unplugging removes it from
// enumeration and from devices() without reordering the rest, and that replug puts it back in its
// old place. Trigger mode 2, set before unplugging, shows that the device's state survives.
TEST_F(Wire, UnplugKillsHandlesAndReplugRestoresThePlace) {
    auto before = bus.plug();
    auto handle = plugAndOpen();
    auto after = bus.plug();
    ASSERT_EQ(statusOf(*handle, {0x15, 2}), 1);
    const auto order = pathsOf(currentHidAccess()->enumerate(0, 0));

    // A read with time-out -1 waits without limit until unplug ends it.
    auto blocked = std::async(std::launch::async, [&handle] {
        Bytes answer(64, 0);
        return handle->read(answer.data(), answer.size(), -1);
    });
    bus.unplug(device);
    EXPECT_EQ(blocked.get(), -1);  // the waiting read wakes up and fails
    EXPECT_FALSE(device->plugged());
    EXPECT_EQ(pathsOf(currentHidAccess()->enumerate(0, 0)),
              (std::vector<std::string>{before->path(), after->path()}));
    EXPECT_EQ(bus.devices(), (std::vector<std::shared_ptr<VirtualStimulator>>{before, after}));
    EXPECT_EQ(open(device), nullptr);
    const Bytes request = outputReport({0x12});
    EXPECT_EQ(handle->write(request.data(), request.size()), -1);

    bus.replug(device);
    EXPECT_EQ(pathsOf(currentHidAccess()->enumerate(0, 0)), order);
    EXPECT_EQ(handle->write(request.data(), request.size()), -1);  // old handles stay dead
    // Only a handle opened after replug reaches the device again.
    auto fresh = open(device);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(statusOf(*fresh, {0x12}), 1);
    EXPECT_EQ(device->triggerMode(), 2);  // the device kept its state
}

// Default setups carry vendor 0x04D8 and product 0x003F, so three of the four devices match. A
// reset serial string gives hasSerialNumber false. A zero product id matches any product, and 0, 0
// matches every device.
TEST_F(Wire, EnumerationFiltersLikeTheHidLayer) {
    auto stimulator = bus.plug();
    StimulatorSetup anonymous;
    anonymous.serialString.reset();
    auto noSerial = bus.plug(anonymous);
    StimulatorSetup blank;
    blank.serialString = L"";
    auto emptySerial = bus.plug(blank);
    StimulatorSetup foreign;
    foreign.vendorId = 0x1234;
    foreign.productId = 0x5678;
    auto other = bus.plug(foreign);

    const auto stimulators = currentHidAccess()->enumerate(0x04D8, 0x003F);
    ASSERT_EQ(stimulators.size(), 3u);
    EXPECT_EQ(stimulators[0].path, stimulator->path());
    EXPECT_TRUE(stimulators[0].hasSerialNumber);
    EXPECT_EQ(stimulators[0].serialNumber, L"00001");
    EXPECT_EQ(stimulators[1].path, noSerial->path());
    EXPECT_FALSE(stimulators[1].hasSerialNumber);
    // An empty string is reported as one, as hidraw reports a device without a string.
    EXPECT_EQ(stimulators[2].path, emptySerial->path());
    EXPECT_TRUE(stimulators[2].hasSerialNumber);
    EXPECT_EQ(stimulators[2].serialNumber, L"");
    EXPECT_EQ(pathsOf(currentHidAccess()->enumerate(0x1234, 0)),
              std::vector<std::string>{other->path()});
    EXPECT_EQ(currentHidAccess()->enumerate(0, 0).size(), 4u);
    EXPECT_NE(stimulator->path(), noSerial->path());
    EXPECT_NE(noSerial->path(), other->path());
    EXPECT_EQ(currentHidAccess()->open("sim:unknown"), nullptr);
}

// Constructing a VirtualBus installs its HID access for the process, a second bus while one lives
// throws std::logic_error, and destroying the bus puts another access back. The access, device and
// handle kept past the bus's scope must then report nothing: unplugged, no entries, no open, and a
// failing write.
TEST(VirtualBusSeat, InstallsItselfOnceAndRestoresTheHidLayer) {
    std::shared_ptr<HidAccess> busAccess;
    std::shared_ptr<VirtualStimulator> device;
    std::unique_ptr<HidDevice> handle;
    {
        VirtualBus bus;
        busAccess = currentHidAccess();
        device = bus.plug();
        EXPECT_EQ(busAccess->enumerate(0x04D8, 0x003F).size(), 1u);
        handle = busAccess->open(device->path());
        ASSERT_NE(handle, nullptr);
        EXPECT_THROW(VirtualBus second, std::logic_error);
        EXPECT_EQ(currentHidAccess(), busAccess);  // the refused bus changed nothing
    }
    EXPECT_NE(currentHidAccess(), busAccess);
    // Whatever outlived the bus fails cleanly instead of touching freed state.
    EXPECT_FALSE(device->plugged());
    EXPECT_TRUE(busAccess->enumerate(0, 0).empty());
    EXPECT_EQ(busAccess->open(device->path()), nullptr);
    // The test drops its own reference before the write, so the handle's failure does not rest on
    // the test keeping the device alive.
    device.reset();
    const Bytes request = outputReport({0x12});
    EXPECT_EQ(handle->write(request.data(), request.size()), -1);
    // The seat is free again.
    VirtualBus next;
    // With the old bus gone, a new one can take the seat and installs an access of its own.
    EXPECT_NE(currentHidAccess(), busAccess);
}

}  // namespace
}  // namespace zstim::sim::test
