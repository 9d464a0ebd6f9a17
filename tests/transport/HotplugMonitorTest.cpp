// What the hot-plug monitor does with one event: handed to it directly here, on
// the test's thread, so every effect can be checked right after.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/HotplugSupport.h"
#include "support/VirtualBench.h"
#include "transport/DeviceTables.h"
#include "transport/HotplugMonitor.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

using Kind = HidDeviceEvent::Kind;
using Calls = std::vector<std::pair<int, int>>;

constexpr int kArrival = 0;
constexpr int kRemoval = 1;

// Three stimulators, serials 1, 2 and 3; the interface under test is bound to
// index 2, open, with both callback slots recording.
class MonitorEvents : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* serial : {L"1", L"2", L"3"}) {
            devices.push_back(bus.plug(setupWithSerial(serial)));
        }
        std::vector<std::uint32_t> serials;
        ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        ASSERT_EQ(usb.selectDevice(2), ZResult::Success);
        ASSERT_EQ(usb.openDevice(), ZResult::Success);
        ASSERT_EQ(usb.registerCallback(0, CallbackLog::record, &log.slot0), ZResult::Success);
        ASSERT_EQ(usb.registerCallback(1, CallbackLog::record, &log.slot1), ZResult::Success);
    }

    void removeIndexTwo() {
        handleDeviceEvent(stimulatorEvent(Kind::Removal, L"3"));
        ASSERT_FALSE(usb.deviceOpen());
        log.clear();
    }

    sim::VirtualBus bus;
    std::vector<std::shared_ptr<sim::VirtualStimulator>> devices;
    CallbackLog log;
    USBInterface usb{0x04D8, 0x003F};
};

TEST_F(MonitorEvents, RemovalClosesAndArrivalReopensTellingSlotZeroThenOne) {
    auto& tables = deviceTables();
    handleDeviceEvent(stimulatorEvent(Kind::Removal, L"3"));
    EXPECT_FALSE(usb.deviceOpen());
    EXPECT_EQ(tables.deviceAttached[2], 0);
    EXPECT_EQ(tables.connectedSerials[2], 0u);
    EXPECT_EQ(log.calls(), (Calls{{0, kRemoval}, {1, kRemoval}}));
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);

    handleDeviceEvent(stimulatorEvent(Kind::Arrival, L"3"));
    EXPECT_TRUE(usb.deviceOpen());
    EXPECT_EQ(tables.deviceAttached[2], 1);
    EXPECT_EQ(tables.connectedSerials[2], 0u);  // stays cleared after a return
    EXPECT_EQ(log.calls(), (Calls{{0, kRemoval}, {1, kRemoval}, {0, kArrival}, {1, kArrival}}));
    EXPECT_EQ(usb.stop(), ZResult::Success);
    EXPECT_EQ(devices[2]->requests().size(), 1u);
}

// Serial numbers are compared as the scan reads them: "0003" is device 3.
TEST_F(MonitorEvents, SerialStringsMatchByTheirValue) {
    handleDeviceEvent(stimulatorEvent(Kind::Removal, L"0003"));
    EXPECT_FALSE(usb.deviceOpen());
    handleDeviceEvent(stimulatorEvent(Kind::Arrival, L" 3"));
    EXPECT_TRUE(usb.deviceOpen());
}

TEST_F(MonitorEvents, EventsThatConcernNoWaitingInterfaceChangeNothing) {
    // The device at index 2 is attached: an arrival for it does nothing.
    handleDeviceEvent(stimulatorEvent(Kind::Arrival, L"3"));
    EXPECT_TRUE(log.calls().empty());

    removeIndexTwo();
    const struct {
        const char* name;
        HidDeviceEvent event;
    } ignored[] = {
        {"another product", stimulatorEvent(Kind::Arrival, L"3", 0x04D8, 0x0040)},
        {"another vendor", stimulatorEvent(Kind::Arrival, L"3", 0x04D9, 0x003F)},
        {"an unbound serial", stimulatorEvent(Kind::Arrival, L"1")},
        {"an unknown serial", stimulatorEvent(Kind::Arrival, L"4")},
        {"no serial string", stimulatorEvent(Kind::Arrival, L"")},
        {"removal of an unknown serial", stimulatorEvent(Kind::Removal, L"4")},
    };
    for (const auto& c : ignored) {
        handleDeviceEvent(c.event);
        EXPECT_FALSE(usb.deviceOpen()) << c.name;
        EXPECT_TRUE(log.calls().empty()) << c.name;
    }
    EXPECT_EQ(deviceTables().deviceAttached[2], 0);
}

TEST_F(MonitorEvents, AFailedReopenCallsNoCallback) {
    bus.unplug(devices[2]);  // the monitor thread hears of this as well
    ASSERT_TRUE(eventually([this] { return log.calls().size() == 2; }));
    log.clear();
    handleDeviceEvent(stimulatorEvent(Kind::Arrival, L"3"));
    EXPECT_FALSE(usb.deviceOpen());
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(usb.stop(), ZResult::DeviceNotAttached);
}

// Two devices whose strings read as one number: the lowest index is taken, and
// no other index is tried when it is for another product.
TEST(MonitorIndexes, TheLowestMatchingIndexDecides) {
    sim::VirtualBus bus;
    auto first = bus.plug(setupWithSerial(L"5"));
    auto second = bus.plug(setupWithSerial(L"05"));
    std::vector<std::uint32_t> serials;
    ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    USBInterface low{0x04D8, 0x003F};
    USBInterface high{0x04D8, 0x003F};
    ASSERT_EQ(low.selectDevice(0), ZResult::Success);
    ASSERT_EQ(high.selectDevice(1), ZResult::Success);
    ASSERT_EQ(low.openDevice(), ZResult::Success);
    ASSERT_EQ(high.openDevice(), ZResult::Success);

    handleDeviceEvent(stimulatorEvent(Kind::Removal, L"5"));
    EXPECT_FALSE(low.deviceOpen());
    EXPECT_TRUE(high.deviceOpen());

    ConnectionParams other{sizeof(ConnectionParams), 0, 0x04D8, 0x0040};
    ASSERT_EQ(low.setDeviceIdentity(&other), ZResult::Success);
    handleDeviceEvent(stimulatorEvent(Kind::Removal, L"5"));
    EXPECT_TRUE(high.deviceOpen());
}

}  // namespace
}  // namespace zstim::test
