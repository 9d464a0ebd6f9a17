// Getters of the cached identity and limits. None checks the connection: while
// unconnected they report the defaults.

#include <algorithm>

#include "connection/StimulatorState.h"
#include "transport/DeviceTables.h"
#include "zstim/ZStimulator.h"

namespace {

// The per-module arrays hold 16 entries whatever module count the device declares.
std::size_t reportedModules(const StimulatorState& state) {
    return std::min<std::size_t>(state.moduleCount, StimulatorState::kModules);
}

}  // namespace

std::uint32_t ZStimulator::getSerialNumber() { return state->serialNumber; }

std::uint16_t ZStimulator::getMotherboardFirmwareVersion() {
    return state->motherboardFirmwareVersion;
}

std::uint16_t ZStimulator::getProtocolVersion() { return state->protocolVersion; }

// Low half: the smallest amplitude step. High half: the largest amplitude, which
// maxHardAmplitude already holds in caller units.
std::uint32_t ZStimulator::getMinMaxAmplitude() {
    return (std::uint32_t{state->maxHardAmplitude} << 16) | state->amplitudeScale;
}

ZResult ZStimulator::getModuleFirmwareVersion(std::uint16_t* array) {
    if (array == nullptr) {
        return ZResult::NullPointer;
    }
    std::copy_n(state->moduleFirmwareVersion.begin(), reportedModules(*state), array);
    return ZResult::Success;
}

ZResult ZStimulator::getModuleStatus(std::uint8_t* array) {
    if (array == nullptr) {
        return ZResult::NullPointer;
    }
    const std::size_t count = reportedModules(*state);
    for (std::size_t module = 0; module < count; ++module) {
        array[module] = static_cast<std::uint8_t>(state->moduleStatus[module]);
    }
    return ZResult::Success;
}

std::uint32_t ZStimulator::getUSBAddress() {
    if (state->deviceSelected == 0) {
        return 0;  // no index yet
    }
    return zstim::deviceTables().connectedSerials[state->deviceIndex];
}

std::uint32_t ZStimulator::getMaxHardCharge() { return state->maxHardCharge; }
std::uint32_t ZStimulator::getMinHardFrequency() { return state->minHardFrequency; }
std::uint32_t ZStimulator::getMaxHardFrequency() { return state->maxHardFrequency; }
std::uint8_t ZStimulator::getNumberModules() { return state->moduleCount; }
std::uint16_t ZStimulator::getMaxHardWidth() { return state->maxHardWidth; }
std::uint16_t ZStimulator::getMaxHardInterphase() { return state->maxHardInterphase; }
std::int8_t ZStimulator::isSafetyDisabled() {
    return static_cast<std::int8_t>(state->safetyDisabled);
}
std::int8_t ZStimulator::isDeviceLocked() { return static_cast<std::int8_t>(state->deviceLocked); }
