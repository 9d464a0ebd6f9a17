// The connection handshake, disconnect, and the presence callback.

#include "connection/FrequencyPeriod.h"
#include "connection/StimulatorState.h"
#include "transport/DeviceTables.h"
#include "transport/StimulatorIdentity.h"
#include "zstim/ZStimulator.h"

namespace {

// connect refuses a motherboard firmware version below this, compared as an unsigned 16-bit
// number; 0x0500 fails, 0x0501 passes.
constexpr std::uint16_t kOldestFirmware = 0x0501;
// A device type of 1, taken from bits 16 to 23 of the serial number, makes amplitudes scale by
// 100; every other type scales by 1.
constexpr std::uint8_t kScaledDeviceType = 1;
constexpr std::uint8_t kScaledAmplitudeStep = 100;
// Offsets into the EEPROM read at connect: byte 243 equal to 1 marks safety disabled, and any
// nonzero byte 244 marks the device locked.
constexpr std::size_t kSafetyDisabledByte = 243;
constexpr std::size_t kLockByte = 244;

// Keeps deviceAttached in step with the hot-plug thread's arrival and removal
// events for the object's device.
void presenceCallback(std::int32_t event, void* userData) {
    // userData is the StimulatorState that connect registered. An index at or past kMaxDevices is
    // ignored, so the table write stays inside the array.
    const auto* state = static_cast<const StimulatorState*>(userData);
    if (state == nullptr || state->deviceIndex >= zstim::kMaxDevices) {
        return;
    }
    auto& attached = zstim::deviceTables().deviceAttached[state->deviceIndex];
    // Event codes other than arrival and removal leave the flag as it was.
    if (event == zstim::DeviceEvent::Arrival) {
        attached = 1;
    } else if (event == zstim::DeviceEvent::Removal) {
        attached = 0;
    }
}

// Takes identity and module population from the device information; returns
// how many module positions answered with a status other than 0.
unsigned storeDeviceInfo(StimulatorState& state, const ZDeviceInfo& info) {
    state.serialNumber = info.serialNumber;
    state.motherboardFirmwareVersion = info.motherboardFirmwareVersion;
    state.protocolVersion = info.protocolVersion;
    // Example: serial 0x00012345 shifted right by 16 gives type 1, so amplitudeScale becomes 100;
    // serial 0x00022345 gives type 2 and scale 1.
    state.deviceType = static_cast<std::uint8_t>(info.serialNumber >> 16);
    state.amplitudeScale = state.deviceType == kScaledDeviceType ? kScaledAmplitudeStep : 1;
    unsigned present = 0;
    // Status 0 means the position is empty and zeroes its firmware version. Any other status
    // counts as present, and only status 1 also raises enabledModuleCount. That count is added to
    // here, not reset; disconnect sets it back to 0.
    for (std::size_t module = 0; module < StimulatorState::kModules; ++module) {
        const std::uint8_t status = info.moduleStatus[module];
        state.moduleStatus[module] = status;
        if (status != 0) {
            ++present;
            state.moduleFirmwareVersion[module] = info.moduleFirmwareVersion[module];
            if (status == 1) {
                ++state.enabledModuleCount;
            }
        } else {
            state.moduleFirmwareVersion[module] = 0;
        }
    }
    return present;
}

void storeHardwareValues(StimulatorState& state, const ZReadHardwareValuesOutput& hardware) {
    // Uses the scale set by storeDeviceInfo, so that must run first; a hardware maximum of 215
    // with scale 100 is stored as 21500.
    state.maxHardAmplitude =
        static_cast<std::uint16_t>(hardware.maxHardAmplitude * state.amplitudeScale);
    state.moduleCount = hardware.moduleCount;
    state.maxHardVoltageLevel = hardware.maxHardVoltageLevel;
    state.minHardVoltageLevel = hardware.minHardVoltageLevel;
    state.maxHardCharge = hardware.maxHardCharge;
    state.maxHardFrequency = hardware.maxHardFrequency;
    state.minHardFrequency = hardware.minHardFrequency;
    state.maxHardWidth = hardware.maxHardWidth;
    state.maxHardInterphase = hardware.maxHardInterphase;
}

}  // namespace

// The handshake runs in a lambda, so every failure leaves through one cleanup block.
// presentModules and callbackRegistered record how far the handshake got, and the details argument
// is ignored.
ZResult ZStimulator::connect(ZInterfaceType type, void* /*details*/) {
    if (state->connected == 1) {
        return ZResult::AlreadyConnected;
    }
    zstim::Interface& device = *state->deviceInterface;
    unsigned presentModules = 0;
    bool callbackRegistered = false;

    // The handshake; each step runs only when the previous one succeeded.
    const ZResult result = [&]() -> ZResult {
        // Refused before anything is registered or opened, so the cleanup below has nothing to
        // undo.
        if (type != ZInterfaceType::Default && type != ZInterfaceType::Usb) {
            return ZResult::InvalidSelection;
        }
        const zstim::ConnectionParams params{sizeof(zstim::ConnectionParams), 0,
                                             zstim::kStimulatorVendorId,
                                             zstim::kStimulatorProductId};
        if (const ZResult identity = device.setDeviceIdentity(&params);
            identity != ZResult::Success) {
            return identity;
        }
        // Slot 0 is the slot that disconnect and the cleanup below unregister; the state pointer
        // travels as userData.
        if (const ZResult registered = device.registerCallback(0, presenceCallback, state.get());
            registered != ZResult::Success) {
            return registered;
        }
        callbackRegistered = true;
        if (const ZResult opened = device.openDevice(); opened != ZResult::Success) {
            return opened;
        }
        // Marked connected as soon as the device opens, so any later failure goes through
        // disconnect() and closes it.
        state->connected = 1;

        ZDeviceInfo info{};
        if (const ZResult read = device.readDeviceInfo(&info); read != ZResult::Success) {
            return read;
        }
        presentModules = storeDeviceInfo(*state, info);
        if (state->motherboardFirmwareVersion < kOldestFirmware) {
            return ZResult::FirmwareTooOld;
        }

        ZMaximumValues soft{};
        if (const ZResult read = device.stimulusMaxValues(&soft, 0, 0, 0, 0, 0);
            read != ZResult::Success) {
            return read;
        }
        state->maxVoltageLevel = soft.maxVoltageLevel;
        // The soft maximum amplitude gets the same scaling as the hardware one. maxFrequency is
        // stored after passing through convertFrequencyPeriod, not as the device sent it.
        state->maxAmplitude = static_cast<std::uint16_t>(soft.maxAmplitude * state->amplitudeScale);
        state->maxCharge = soft.maxCharge;
        state->maxFrequency = zstim::convertFrequencyPeriod(soft.maxFrequency);

        ZReadHardwareValuesOutput hardware{};
        if (const ZResult read = device.ReadHardwareValues(&hardware); read != ZResult::Success) {
            return read;
        }
        storeHardwareValues(*state, hardware);

        ZReadEEpromOutput eeprom{};
        if (const ZResult read = device.ReadEeprom(&eeprom); read != ZResult::Success) {
            return read;
        }
        state->safetyDisabled = eeprom.eeprom[kSafetyDisabledByte] == 1 ? 1 : 0;
        state->deviceLocked = eeprom.eeprom[kLockByte] != 0 ? 1 : 0;
        // Every configuration slot is marked defined only after all the reads have succeeded.
        state->configurationDefined.fill(1);
        return ZResult::Success;
    }();

    // This failure happens after openDevice, so the device is open. disconnect() closes it and
    // sets deviceLocked to 1.
    if (result == ZResult::FirmwareTooOld) {
        // Old firmware is refused outright, before any module rule applies.
        disconnect();
        return result;
    }
    // Fewer or more modules answering than the hardware declares: lock.
    if (presentModules != state->moduleCount) {
        // This check runs for every result except FirmwareTooOld, including early failures where
        // presentModules is still 0. Example: an openDevice failure with moduleCount 16 still sets
        // the lock.
        state->deviceLocked = 1;
    }
    if (result != ZResult::Success) {
        // A failure after openDevice is undone by disconnect(), which also unregisters the
        // presence callback.
        if (state->connected == 1) {
            disconnect();
        } else if (callbackRegistered) {
            // The device never opened, so disconnect() has nothing to undo; the
            // callback must still go, or every later connect meets a taken slot.
            device.unregisterCallback(0);
        }
    }
    return result;
}

// Calling this twice is harmless: the second call finds connected 0 and returns Success at once.
ZResult ZStimulator::disconnect() {
    if (state->connected == 0) {
        return ZResult::Success;
    }
    auto& tables = zstim::deviceTables();
    state->connected = 0;
    tables.connectedSerials[state->deviceIndex] = 0;
    (void)state->deviceInterface->unregisterCallback(0);
    // Cleared after the presence callback, the only shown code that sets this flag, has been
    // unregistered.
    tables.deviceAttached[state->deviceIndex] = 0;

    // Limits fall back to fixed defaults and deviceLocked to 1, so the getters report these values
    // while unconnected. Module statuses and module firmware versions keep their last values.
    state->maxVoltageLevel = 15;
    state->maxAmplitude = 215;
    state->maxCharge = 950000;
    state->maxFrequency = 5000;
    state->minHardFrequency = 4;
    state->maxHardFrequency = 5000;
    state->moduleCount = 16;
    state->maxHardAmplitude = 215;
    state->maxHardCharge = 950000;
    state->serialNumber = 0;
    state->motherboardFirmwareVersion = 0;
    state->protocolVersion = 0;
    state->enabledModuleCount = 0;
    state->inGroup = 0;
    state->groupStimulusCount = 0;
    state->deviceLocked = 1;
    state->amplitudeScale = 1;
    state->maxHardVoltageLevel = 15;
    state->minHardVoltageLevel = 7;
    state->maxHardWidth = 65535;
    state->maxHardInterphase = 65535;

    // The device is closed last, after the state no longer claims a connection.
    state->deviceInterface->closeDevice();
    return ZResult::Success;
}
