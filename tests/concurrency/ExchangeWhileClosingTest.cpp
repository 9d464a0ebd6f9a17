// An exchange on one thread while another thread closes or reopens the same
// interface's device: no use of a closed handle, and the next command works.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <thread>
#include <vector>

#include "support/VirtualBench.h"
#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

class ExchangeWhileClosing : public ::testing::Test {
protected:
    void SetUp() override {
        device = bus.plug();
        std::vector<std::uint32_t> serials;
        ZStimulator::scanForDevices(serials);
        ASSERT_EQ(usb.selectDevice(0), ZResult::Success);
        ASSERT_EQ(usb.openDevice(), ZResult::Success);
    }

    // Starts a command that the device never answers and returns once its
    // request is on the wire, so the exchange is waiting for the answer. The wait
    // ends after responseTimeoutMs; negative: only when the device goes away.
    std::future<ZResult> startUnansweredExchange(int responseTimeoutMs) {
        usb.setResponseTimeout(responseTimeoutMs);
        sim::Fault fault;
        fault.kind = sim::FaultKind::NoAnswer;
        device->injectFault(fault);
        auto pending = std::async(std::launch::async, [this] { return usb.stop(); });
        while (device->requests().empty()) {
            std::this_thread::yield();
        }
        return pending;
    }

    sim::VirtualBus bus;
    std::shared_ptr<sim::VirtualStimulator> device;
    USBInterface usb{0x04D8, 0x003F};
};

// Long enough for the close or reopen to land while the exchange still waits.
constexpr int kShortWaitMs = 250;

TEST_F(ExchangeWhileClosing, CloseDuringAnExchange) {
    auto pending = startUnansweredExchange(kShortWaitMs);
    EXPECT_EQ(usb.closeDevice(), ZResult::Success);
    EXPECT_FALSE(usb.deviceOpen());
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
    // The device is closed now; a command reports it missing instead of using it.
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);
}

TEST_F(ExchangeWhileClosing, ReopenDuringAnExchange) {
    auto pending = startUnansweredExchange(kShortWaitMs);
    EXPECT_EQ(usb.openDevice(), ZResult::Success);
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
    EXPECT_EQ(usb.stop(), ZResult::Success);
}

TEST_F(ExchangeWhileClosing, UnplugWakesAWaitingExchange) {
    auto pending = startUnansweredExchange(-1);  // nothing but the unplugging ends it
    bus.unplug(device);
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
}

// The whole output report of a request payload: report id 0, then the payload.
std::vector<std::uint8_t> wire(std::initializer_list<std::uint8_t> payload) {
    std::vector<std::uint8_t> buffer(65, 0);
    std::copy(payload.begin(), payload.end(), buffer.begin() + 1);
    return buffer;
}

TEST(ConcurrentObjects, ObjectsOnSeparateThreadsEachTalkToTheirOwnDevice) {
    sim::VirtualBus bus;
    auto first = bus.plug(setupWithSerial(L"1"));
    auto second = bus.plug(setupWithSerial(L"2"));
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    ZStimulator a;
    ZStimulator b;
    ASSERT_EQ(a.setDevice(0), ZResult::Success);
    ASSERT_EQ(b.setDevice(1), ZResult::Success);

    // Each object marks its EEPROM writes with its own value, so a request that
    // reached the other object's device shows in both devices' sequences.
    constexpr int kRounds = 20;
    const auto run = [](ZStimulator& stimulator, std::uint8_t mark) {
        int failures = 0;
        for (int round = 0; round < kRounds; ++round) {
            ZReadEEpromOutput eeprom{};
            if (stimulator.connect(ZInterfaceType::Usb, nullptr) != ZResult::Success ||
                stimulator.WriteEEProm(static_cast<std::uint8_t>(round), mark) !=
                    ZResult::Success ||
                stimulator.ReadEeprom(&eeprom) != ZResult::Success ||
                stimulator.disconnect() != ZResult::Success) {
                ++failures;
            }
        }
        return failures;
    };
    const auto expectedRequests = [](std::uint8_t mark) {
        std::vector<std::vector<std::uint8_t>> requests;
        for (int round = 0; round < kRounds; ++round) {
            const auto address = static_cast<std::uint8_t>(round);
            for (const auto& request :
                 {wire({0x0D}), wire({0x13}), wire({0x00, 0xF8}), wire({0x00, 0xF1}),
                  wire({0x00, 0xF2}), wire({0x00, 0xF3}), wire({0x00, 0xF4}), wire({0x00, 0xF5}),
                  wire({0x00, 0xF0, address, mark}), wire({0x00, 0xF1}), wire({0x00, 0xF2}),
                  wire({0x00, 0xF3}), wire({0x00, 0xF4}), wire({0x00, 0xF5})}) {
                requests.push_back(request);
            }
        }
        return requests;
    };
    auto left = std::async(std::launch::async, run, std::ref(a), std::uint8_t{0xA1});
    auto right = std::async(std::launch::async, run, std::ref(b), std::uint8_t{0xB2});
    EXPECT_EQ(left.get(), 0);
    EXPECT_EQ(right.get(), 0);
    EXPECT_EQ(first->requests(), expectedRequests(0xA1));
    EXPECT_EQ(second->requests(), expectedRequests(0xB2));
}

}  // namespace
}  // namespace zstim::test
