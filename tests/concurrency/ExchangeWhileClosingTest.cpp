// An exchange on one thread while another thread closes or reopens the same
// interface's device: no use of a closed handle, and the next command works.

#include <gtest/gtest.h>

#include <future>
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
    // request is on the wire, so the exchange is waiting for the answer.
    std::future<ZResult> startUnansweredExchange() {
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

TEST_F(ExchangeWhileClosing, CloseDuringAnExchange) {
    auto pending = startUnansweredExchange();
    EXPECT_EQ(usb.closeDevice(), ZResult::Success);
    EXPECT_FALSE(usb.deviceOpen());
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
    // The device is closed now; a command reports it missing instead of using it.
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);
}

TEST_F(ExchangeWhileClosing, ReopenDuringAnExchange) {
    auto pending = startUnansweredExchange();
    EXPECT_EQ(usb.openDevice(), ZResult::Success);
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
    EXPECT_EQ(usb.stop(), ZResult::Success);
}

TEST_F(ExchangeWhileClosing, UnplugWakesAWaitingExchange) {
    auto pending = startUnansweredExchange();
    bus.unplug(device);
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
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
    auto run = [](ZStimulator& stimulator) {
        int failures = 0;
        for (int i = 0; i < 20; ++i) {
            ZReadEEpromOutput eeprom{};
            if (stimulator.connect(ZInterfaceType::Usb, nullptr) != ZResult::Success ||
                stimulator.ReadEeprom(&eeprom) != ZResult::Success ||
                stimulator.disconnect() != ZResult::Success) {
                ++failures;
            }
        }
        return failures;
    };
    auto left = std::async(std::launch::async, run, std::ref(a));
    auto right = std::async(std::launch::async, run, std::ref(b));
    EXPECT_EQ(left.get(), 0);
    EXPECT_EQ(right.get(), 0);
    EXPECT_FALSE(first->requests().empty());
    EXPECT_FALSE(second->requests().empty());
}

}  // namespace
}  // namespace zstim::test
