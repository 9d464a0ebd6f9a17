// The connection handshake, disconnect and the cached identity and limits.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/VirtualBench.h"
#include "transport/DeviceTables.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

using sim::Fault;
using sim::FaultKind;

// Builds a fault aimed at one request. Command picks the request by its command byte, and
// subCommand narrows it when given, since the hardware values and EEPROM blocks all share command
// 0x00. Value is the forced status or the echo byte, depending on kind.
Fault faultOn(FaultKind kind, std::uint8_t command, std::optional<std::uint8_t> subCommand = {},
              std::uint8_t value = 0) {
    Fault fault;
    fault.kind = kind;
    fault.value = value;
    fault.command = command;
    fault.subCommand = subCommand;
    return fault;
}

// The limits and flags a connection leaves behind when it closes or fails.
void expectDisconnectedDefaults(ZStimulator& stimulator) {
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
    EXPECT_EQ(stimulator.getMotherboardFirmwareVersion(), 0);
    EXPECT_EQ(stimulator.getProtocolVersion(), 0);
    EXPECT_EQ(stimulator.getNumberModules(), 16);
    // The amplitude word packs the maximum in its upper 16 bits and the minimum in the lower 16,
    // here 215 and 1.
    EXPECT_EQ(stimulator.getMinMaxAmplitude(), (215u << 16) | 1u);
    EXPECT_EQ(stimulator.getMaxHardCharge(), 950000u);
    EXPECT_EQ(stimulator.getMaxHardFrequency(), 5000u);
    EXPECT_EQ(stimulator.getMinHardFrequency(), 4u);
    EXPECT_EQ(stimulator.getMaxHardWidth(), 65535);
    EXPECT_EQ(stimulator.getMaxHardInterphase(), 65535);
    // deviceAttached lives in the shared device tables, not in the stimulator object, so it has to
    // read 0 again once the connection is gone.
    EXPECT_EQ(deviceTables().deviceAttached[0], 0);
}

class Connect : public VirtualBench {};

TEST_F(Connect, HandshakeSendsItsCommandsInOrder) {
    auto device = plugAndSelect();
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    std::vector<std::vector<std::uint8_t>> commands;
    for (const auto& request : device->requests()) {
        commands.push_back(commandOf(request));
    }
    // The expected order is device information (0x0D), soft limits (0x13), hardware values (0x00
    // 0xF8), then the five EEPROM blocks 0xF1 to 0xF5. Any reordering, missing request or extra
    // request fails the comparison.
    const std::vector<std::vector<std::uint8_t>> expected{{0x0D},       {0x13},       {0x00, 0xF8},
                                                          {0x00, 0xF1}, {0x00, 0xF2}, {0x00, 0xF3},
                                                          {0x00, 0xF4}, {0x00, 0xF5}};
    EXPECT_EQ(commands, expected);
    // The soft limits are read with every value byte 0.
    const auto softLimits = device->requests().at(1);
    EXPECT_EQ(std::vector<std::uint8_t>(softLimits.begin() + 2, softLimits.end()),
              std::vector<std::uint8_t>(63, 0));
}

TEST_F(Connect, CachesIdentityAndLimits) {
    sim::StimulatorSetup setup = setupWithSerial(L"00123");
    // The numeric serial is kept apart from the serial string: getSerialNumber answers 0x123,
    // while getUSBAddress answers 123, which follows the string "00123".
    setup.serialNumber = 0x00000123;
    setup.motherboardFirmwareVersion = 0x0601;
    setup.protocolVersion = 0x0204;
    setup.modules[3].status = 2;
    setup.modules[4].firmwareVersion = 0x0777;
    setup.hardware.shortestPeriod = 250;    // 4000 Hz
    setup.hardware.longestPeriod = 100000;  // 10 Hz
    setup.hardware.maxCharge = 123456;
    setup.hardware.maxWidth = 1000;
    setup.hardware.maxInterphase = 2000;
    setup.softLimits.period = 500;  // 2000 Hz
    setup.safetyDisabledByte = 1;
    plugAndConnect(setup);

    EXPECT_EQ(stimulator.isConnected(), 1);
    EXPECT_EQ(stimulator.getSerialNumber(), 0x123u);
    EXPECT_EQ(stimulator.getMotherboardFirmwareVersion(), 0x0601);
    EXPECT_EQ(stimulator.getProtocolVersion(), 0x0204);
    EXPECT_EQ(stimulator.getUSBAddress(), 123u);
    // Hard frequencies come from periods through the same conversion. The shortest period gives
    // the maximum, 1000000 / 250 = 4000 Hz, and the longest gives the minimum, 1000000 / 100000 =
    // 10 Hz.
    EXPECT_EQ(stimulator.getMaxHardFrequency(), 4000u);
    EXPECT_EQ(stimulator.getMinHardFrequency(), 10u);
    EXPECT_EQ(stimulator.getMaxHardCharge(), 123456u);
    EXPECT_EQ(stimulator.getMaxHardWidth(), 1000);
    EXPECT_EQ(stimulator.getMaxHardInterphase(), 2000);
    EXPECT_EQ(stimulator.isSafetyDisabled(), 1);
    EXPECT_EQ(stimulator.isDeviceLocked(), 0);

    std::uint8_t status[16] = {};
    std::uint16_t versions[16] = {};
    ASSERT_EQ(stimulator.getModuleStatus(status), ZResult::Success);
    ASSERT_EQ(stimulator.getModuleFirmwareVersion(versions), ZResult::Success);
    // Module 0 keeps the setup's default status of 1; only modules 3 and 4 were changed.
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[3], 2);
    EXPECT_EQ(versions[4], 0x0777);

    ZMaximumValues soft{};
    // A read (selector 0) ignores the level and value arguments and answers the cached soft
    // limits, here period 500 turned into 2000 Hz.
    ASSERT_EQ(stimulator.stimulusMaxValues(&soft, 0, ZOCVolt::Level0, 0, 0, 0), ZResult::Success);
    EXPECT_EQ(soft.maxFrequency, 2000u);
}

TEST_F(Connect, RefusesWhatItCannotDo) {
    plugAndSelect();
    // Interface value 2 is refused before anything is opened, so the stimulator stays disconnected
    // and locked.
    EXPECT_EQ(stimulator.connect(static_cast<ZInterfaceType>(2), nullptr),
              ZResult::InvalidSelection);
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    // A second connect on an open connection is refused without closing the first one.
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::AlreadyConnected);
    EXPECT_EQ(stimulator.isConnected(), 1);
}

TEST_F(Connect, OldFirmwareIsRefused) {
    // 0x0500 is just below the accepted range and 0x0501 is accepted, so the two versions bracket
    // the threshold.
    for (const std::uint16_t version : {std::uint16_t{0x0500}, std::uint16_t{0x0501}}) {
        sim::StimulatorSetup setup;
        setup.motherboardFirmwareVersion = version;
        auto device = bus.plug(setup);
        std::vector<std::uint32_t> serials;
        // Each pass plugs a fresh device, so it must be scanned and selected again before connect.
        ZStimulator::scanForDevices(serials);
        ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
        const ZResult expected = version < 0x0501 ? ZResult::FirmwareTooOld : ZResult::Success;
        EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), expected) << version;
        if (expected != ZResult::Success) {
            expectDisconnectedDefaults(stimulator);
            // The version check uses the device-information answer and stops before the soft
            // limits are ever requested.
            EXPECT_EQ(device->requests().size(), 1u);  // nothing after the device information
        }
        bus.unplug(device);
    }
}

TEST_F(Connect, HandshakeFailingAtEachStepLeavesNothingOpen) {
    const struct {
        const char* step;
        Fault fault;
        ZResult expected;
    } cases[] = {
        {"device info read", faultOn(FaultKind::ReadFails, 0x0D), ZResult::ReadFailed},
        {"device info status", faultOn(FaultKind::ForcedStatus, 0x0D, {}, 2),
         ZResult::DeviceStatus2},
        {"soft limits", faultOn(FaultKind::WriteFails, 0x13), ZResult::WriteFailed},
        {"hardware values", faultOn(FaultKind::WrongEcho, 0x00, 0xF8, 0xF8),
         ZResult::WrongResponse},
        {"eeprom block 3", faultOn(FaultKind::ReadFails, 0x00, 0xF3), ZResult::ReadFailed},
        {"eeprom block 5", faultOn(FaultKind::ForcedStatus, 0x00, 0xF5, 9),
         ZResult::InvalidAmplitude},
    };
    auto device = plugAndSelect();
    // Each case puts one fault on a different handshake step and checks the result it maps to.
    // Forced status 9 on the last EEPROM block surfaces as InvalidAmplitude.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        device->injectFault(c.fault);
        EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), c.expected);
        expectDisconnectedDefaults(stimulator);
        // A failed handshake leaves serial 0, unlike the 0xFFFFFFFF seen before any connect
        // attempt.
        EXPECT_EQ(stimulator.getSerialNumber(), 0u);
        // Nothing is left behind that would stop the next attempt.
        device->clearFaults();
        // A clean connect and disconnect after clearFaults shows the failed attempt left no
        // half-open connection in the way of the next case.
        ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
        ASSERT_EQ(stimulator.disconnect(), ZResult::Success);
    }
}

TEST_F(Connect, FailedOpenRemovesThePresenceCallbackAgain) {
    auto device = plugAndSelect();
    bus.unplug(device);
    // With the device gone, the open fails as DeviceNotFound before any identity is read.
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::DeviceNotFound);
    EXPECT_EQ(stimulator.getSerialNumber(), 0xFFFFFFFFu);  // never connected
    bus.replug(device);
    // The connect succeeds after replug, so the failed open left nothing registered that blocks a
    // second open.
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
}

TEST_F(Connect, StatusOfTheFirstFourEepromBlocksDoesNotDecide) {
    auto device = plugAndSelect();
    // Forced status 2 on block 0xF2 is ignored. As the EEPROM tests show, only block 0xF5's status
    // makes a read fail.
    device->injectFault(faultOn(FaultKind::ForcedStatus, 0x00, 0xF2, 2));
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
}

TEST_F(Connect, LockAndSafetyFlagsComeFromTheEeprom) {
    const struct {
        std::uint8_t safetyByte;
        std::uint8_t lockByte;
        std::int8_t safetyDisabled;
        std::int8_t locked;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {0, 1, 0, 1}, {0, 0xFF, 0, 1}};
    for (const auto& c : cases) {
        sim::StimulatorSetup setup;
        setup.safetyDisabledByte = c.safetyByte;
        setup.lockByte = c.lockByte;
        auto device = plugAndConnect(setup);
        EXPECT_EQ(stimulator.isSafetyDisabled(), c.safetyDisabled) << int{c.safetyByte};
        EXPECT_EQ(stimulator.isDeviceLocked(), c.locked) << int{c.lockByte};
        // Each pass disconnects and unplugs its device, so the next pass connects to a fresh one
        // with its own bytes.
        stimulator.disconnect();
        bus.unplug(device);
    }
}

TEST_F(Connect, ModulesThatDoNotMatchTheDeclaredCountLockTheConnection) {
    sim::StimulatorSetup setup;
    setup.modules.resize(15);  // 15 answer, the hardware declares 16
    plugAndConnect(setup);
    // The mismatch does not stop the connection; it only sets the lock.
    EXPECT_EQ(stimulator.isConnected(), 1);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
}

TEST_F(Connect, ModuleCountAboveSixteenStaysWithinTheArrays) {
    sim::StimulatorSetup setup;
    setup.hardware.moduleCount = 40;
    plugAndConnect(setup);
    // A count above 16 is reported as declared, but it locks the device.
    EXPECT_EQ(stimulator.getNumberModules(), 40);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
    // Guard entries after the 16 the library knows stay untouched.
    std::uint8_t status[40];
    std::uint16_t versions[40];
    std::fill(std::begin(status), std::end(status), 0xAA);
    std::fill(std::begin(versions), std::end(versions), 0xAAAA);
    ASSERT_EQ(stimulator.getModuleStatus(status), ZResult::Success);
    ASSERT_EQ(stimulator.getModuleFirmwareVersion(versions), ZResult::Success);
    // Entries 0 to 15 are filled, status 15 being the default 1. The 0xAA and 0xAAAA guards from
    // index 16 on show the copy stops at 16.
    EXPECT_EQ(status[15], 1);
    EXPECT_EQ(status[16], 0xAA);
    EXPECT_EQ(versions[16], 0xAAAA);
}

TEST_F(Connect, DeviceTypeOneCountsAmplitudeInStepsOfOneHundred) {
    sim::StimulatorSetup setup;
    setup.serialNumber = 0x00010005;
    // With this serial the device is treated as type one, where amplitude counts in steps of 100.
    // A hardware maximum of 2 becomes 200, and the minimum is one step, 100.
    setup.hardware.maxAmplitude = 2;
    setup.softLimits.maxAmplitude = 2;
    plugAndConnect(setup);
    // High half: the largest amplitude in microamperes, scaled once only.
    EXPECT_EQ(stimulator.getMinMaxAmplitude(), (200u << 16) | 100u);
    ZReadHardwareValuesOutput hardware{};
    ASSERT_EQ(stimulator.ReadHardwareValues(&hardware), ZResult::Success);
    // ReadHardwareValues reports the same 200 as the packed word, not a value scaled a second
    // time.
    EXPECT_EQ(hardware.maxHardAmplitude, 200);
}

TEST_F(Connect, DisconnectRestoresDefaultsAndKeepsTheLastIdentityFlags) {
    sim::StimulatorSetup setup;
    setup.safetyDisabledByte = 1;
    plugAndConnect(setup);
    EXPECT_EQ(stimulator.disconnect(), ZResult::Success);
    expectDisconnectedDefaults(stimulator);
    // Serial and USB address drop to 0 on disconnect, while the safety flag keeps the value the
    // last connection read.
    EXPECT_EQ(stimulator.getSerialNumber(), 0u);
    EXPECT_EQ(stimulator.getUSBAddress(), 0u);
    EXPECT_EQ(stimulator.isSafetyDisabled(), 1);
    // Disconnecting an already closed stimulator still answers Success.
    EXPECT_EQ(stimulator.disconnect(), ZResult::Success);

    std::uint8_t status[16];
    // Null arrays are rejected even while disconnected, and a real array is still accepted.
    EXPECT_EQ(stimulator.getModuleStatus(nullptr), ZResult::NullPointer);
    EXPECT_EQ(stimulator.getModuleFirmwareVersion(nullptr), ZResult::NullPointer);
    EXPECT_EQ(stimulator.getModuleStatus(status), ZResult::Success);
}

TEST_F(Connect, ModuleArraysRejectANullArrayWhileConnected) {
    plugAndConnect();
    EXPECT_EQ(stimulator.getModuleStatus(nullptr), ZResult::NullPointer);
    EXPECT_EQ(stimulator.getModuleFirmwareVersion(nullptr), ZResult::NullPointer);
}

TEST_F(Connect, PresenceCallbackFollowsRemovalAndArrival) {
    plugAndConnect();
    // The test reaches the USB interface in slot 0 of the shared table so it can fire presence
    // events by hand instead of unplugging on the bus.
    auto* usb = dynamic_cast<USBInterface*>(deviceTables().interfaceTable[0].load());
    ASSERT_NE(usb, nullptr);
    ZReadEEpromOutput eeprom{};

    usb->notifyCallbacks(DeviceEvent::Removal);
    EXPECT_EQ(deviceTables().deviceAttached[0], 0);
    // Removal only marks the device detached. Requests then fail with DeviceNotAttached, while the
    // connection itself stays open.
    EXPECT_EQ(stimulator.ReadEeprom(&eeprom), ZResult::DeviceNotAttached);
    EXPECT_EQ(stimulator.isConnected(), 1);

    usb->notifyCallbacks(DeviceEvent::Arrival);
    EXPECT_EQ(deviceTables().deviceAttached[0], 1);
    // Arrival marks the device attached again, and requests work without reconnecting.
    EXPECT_EQ(stimulator.ReadEeprom(&eeprom), ZResult::Success);

    usb->notifyCallbacks(static_cast<DeviceEvent>(7));  // unknown events change nothing
    EXPECT_EQ(deviceTables().deviceAttached[0], 1);

    // After disconnect the callback is gone.
    stimulator.disconnect();
    // This is set by hand so that a removal event still reaching a callback would visibly clear
    // it.
    deviceTables().deviceAttached[0] = 1;
    usb->notifyCallbacks(DeviceEvent::Removal);
    EXPECT_EQ(deviceTables().deviceAttached[0], 1);
    // The shared table outlives this test, and later tests expect slot 0 detached.
    deviceTables().deviceAttached[0] = 0;
}

}  // namespace
}  // namespace zstim::test
