// Objects, the registry of live objects, discovery and selection.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/VirtualBench.h"
#include "transport/DeviceTables.h"

namespace zstim::test {
namespace {

TEST(StimulatorObjects, TwelveLiveObjectsAtMost) {
    std::vector<std::unique_ptr<ZStimulator>> objects;
    for (int i = 0; i < 12; ++i) {
        objects.push_back(std::make_unique<ZStimulator>());
    }
    EXPECT_THROW(ZStimulator{}, ZStimulator::maxStimulatorError);
    // The twelve are untouched, and a place frees up when one goes.
    ZVersion version{};
    EXPECT_EQ(objects.back()->libVersion(&version), ZResult::Success);
    objects.pop_back();
    EXPECT_NO_THROW(ZStimulator{});
}

TEST(StimulatorObjects, FreshObjectReportsDefaults) {
    ZStimulator stimulator;
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_EQ(stimulator.getInterface(), ZInterfaceType::Usb);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
    EXPECT_EQ(stimulator.isSafetyDisabled(), 0);
    EXPECT_EQ(stimulator.getSerialNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(stimulator.getNumberModules(), 16);
    EXPECT_EQ(stimulator.getMaxHardFrequency(), 5000u);
    EXPECT_EQ(stimulator.getMinHardFrequency(), 4u);
    EXPECT_EQ(stimulator.getMaxHardCharge(), 950000u);
    EXPECT_EQ(stimulator.getMaxHardWidth(), 65535);
    EXPECT_EQ(stimulator.getMaxHardInterphase(), 65535);
    EXPECT_EQ(stimulator.getMinMaxAmplitude(), (215u << 16) | 1u);
    // Before any setDevice there is no index to look up.
    EXPECT_EQ(stimulator.getUSBAddress(), 0u);

    ZVersion version{};
    EXPECT_EQ(stimulator.libVersion(&version), ZResult::Success);
    EXPECT_EQ(version.version, 773u);
    EXPECT_EQ(stimulator.libVersion(nullptr), ZResult::NullPointer);
}

class Scan : public VirtualBench {};

TEST_F(Scan, ReadsSerialStringsAsDecimalNumbersInBusOrder) {
    bus.plug(setupWithSerial(L"00123"));
    bus.plug(setupWithSerial(L"no digits"));
    bus.plug(setupWithSerial(L"  42x"));
    std::vector<std::uint32_t> serials{99, 98};  // emptied first
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{123, 0, 42}));
    EXPECT_EQ(deviceTables().deviceCount, 3u);
}

TEST_F(Scan, SkipsDevicesWithoutSerialStringAndForeignDevices) {
    sim::StimulatorSetup withoutSerial;
    withoutSerial.serialString = std::nullopt;
    sim::StimulatorSetup foreign = setupWithSerial(L"7");
    foreign.productId = 0x0040;
    bus.plug(withoutSerial);
    bus.plug(setupWithSerial(L""));  // how hidraw reports a device without a string
    bus.plug(foreign);
    bus.plug(setupWithSerial(L"5"));
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{5}));
}

TEST_F(Scan, StopsAtTwelveDevices) {
    for (int i = 1; i <= 13; ++i) {
        bus.plug(setupWithSerial(std::to_wstring(i)));
    }
    std::vector<std::uint32_t> serials;
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    ASSERT_EQ(serials.size(), 12u);
    EXPECT_EQ(serials.front(), 1u);
    EXPECT_EQ(serials.back(), 12u);
}

TEST_F(Scan, EmptyBusFindsNothingAndEverySelectionFails) {
    std::vector<std::uint32_t> serials{1};
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_TRUE(serials.empty());
    EXPECT_EQ(stimulator.setDevice(0), ZResult::InvalidSelection);
}

TEST_F(Scan, DisconnectsEveryObjectAndUnbindsItsIndex) {
    bus.plug(setupWithSerial(L"1"));
    bus.plug(setupWithSerial(L"2"));
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    ZStimulator other;
    ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
    ASSERT_EQ(other.setDevice(1), ZResult::Success);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    ASSERT_EQ(other.connect(ZInterfaceType::Default, nullptr), ZResult::Success);

    // A scan asked for through either object, or statically, closes them all.
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_EQ(other.isConnected(), 0);
    auto& tables = deviceTables();
    for (std::size_t i = 0; i < kMaxDevices; ++i) {
        EXPECT_EQ(tables.interfaceTable[i].load(), nullptr);
        EXPECT_EQ(tables.deviceAttached[i], 0);
    }
    // The objects remember their index but must be set again before connecting.
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::NoDeviceSelected);
    EXPECT_EQ(stimulator.setDevice(0), ZResult::Success);
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
}

TEST_F(Scan, SetDeviceChecksTheIndex) {
    for (int i = 1; i <= 3; ++i) {
        bus.plug(setupWithSerial(std::to_wstring(i)));
    }
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    ASSERT_EQ(stimulator.setDevice(2), ZResult::Success);
    EXPECT_EQ(stimulator.getUSBAddress(), 3u);

    // Beyond the table: nothing changes, the object stays bound to index 2.
    EXPECT_EQ(stimulator.setDevice(12), ZResult::InvalidSelection);
    EXPECT_NE(deviceTables().interfaceTable[2].load(), nullptr);
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    EXPECT_EQ(stimulator.getSerialNumber(), 3u);
    stimulator.disconnect();

    // Within the table but beyond the scan: the object leaves index 2 and its
    // interface is bound nowhere, so connecting cannot reach the old device.
    EXPECT_EQ(stimulator.setDevice(5), ZResult::InvalidSelection);
    EXPECT_EQ(deviceTables().interfaceTable[2].load(), nullptr);
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::NoDeviceSelected);
}

TEST_F(Scan, IndexesBeyondANewScanForgetTheirOldSerials) {
    std::vector<std::shared_ptr<sim::VirtualStimulator>> devices;
    for (int i = 31; i <= 33; ++i) {
        devices.push_back(bus.plug(setupWithSerial(std::to_wstring(i))));
    }
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    bus.unplug(devices[1]);
    bus.unplug(devices[2]);
    ZStimulator::scanForDevices(serials);
    EXPECT_EQ(stimulator.setDevice(2), ZResult::InvalidSelection);
    EXPECT_EQ(stimulator.getUSBAddress(), 0u);
}

TEST_F(Scan, SecondObjectOnAnIndexTakesItOver) {
    bus.plug(setupWithSerial(L"1"));
    auto second = bus.plug(setupWithSerial(L"2"));
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    ZStimulator later;
    ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);

    // The earlier object loses its connection and its binding; the later one
    // drives the device alone.
    ASSERT_EQ(later.setDevice(0), ZResult::Success);
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::NoDeviceSelected);
    ASSERT_EQ(later.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    EXPECT_EQ(later.getSerialNumber(), 1u);

    // A rescan reaches the later object; the earlier one cannot reach the device
    // that now stands at its old index.
    bus.unplug(bus.devices().at(0));
    ZStimulator::scanForDevices(serials);
    EXPECT_EQ(later.isConnected(), 0);
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::NoDeviceSelected);
    EXPECT_TRUE(second->requests().empty());
}

}  // namespace
}  // namespace zstim::test
