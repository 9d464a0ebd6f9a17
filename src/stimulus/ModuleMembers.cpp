// Current modules on and off, and the electrode-to-channel map.

#include <array>
#include <cstdint>

#include "connection/StimulatorState.h"
#include "zstim/ZStimulator.h"

namespace {

constexpr std::uint8_t kHighestModuleIndex = 15;
constexpr std::uint8_t kHighestChannel = 96;
constexpr std::uint32_t kEnabled = 1;
constexpr std::uint32_t kDisabled = 2;

// Module numbers 1 to 16 become indexes 0 to 15; 0 wraps to 255 and fails.
bool validModuleNumber(std::uint8_t module) {
    return static_cast<std::uint8_t>(module - 1) <= kHighestModuleIndex;
}

// Checks one bank entry against the channels already used; 0 may repeat.
ZResult markChannel(std::array<bool, kHighestChannel + 1>& used, std::uint8_t channel) {
    if (channel == 0) {
        return ZResult::Success;
    }
    if (used[channel]) {
        return ZResult::DuplicateElectrode;
    }
    used[channel] = true;
    return ZResult::Success;
}

}  // namespace

ZResult ZStimulator::enableModule(std::uint8_t module) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (!validModuleNumber(module)) {
        return ZResult::InvalidModuleNumber;
    }
    const std::size_t index = module - 1U;
    if (state->moduleStatus[index] == kEnabled) {
        return ZResult::ModuleAlreadyEnabled;
    }
    const ZResult result = state->deviceInterface->enableModule(static_cast<std::uint8_t>(index));
    if (result == ZResult::Success) {
        state->moduleStatus[index] = kEnabled;
        ++state->enabledModuleCount;
    }
    return result;
}

ZResult ZStimulator::disableModule(std::uint8_t module) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (!validModuleNumber(module)) {
        return ZResult::InvalidModuleNumber;
    }
    const std::size_t index = module - 1U;
    if (state->moduleStatus[index] == kDisabled) {
        return ZResult::ModuleAlreadyDisabled;
    }
    const ZResult result = state->deviceInterface->disableModule(static_cast<std::uint8_t>(index));
    if (result == ZResult::Success) {
        // Only a module that was counted as enabled leaves the count, so it
        // never wraps below zero.
        if (state->moduleStatus[index] == kEnabled && state->enabledModuleCount > 0) {
            --state->enabledModuleCount;
        }
        state->moduleStatus[index] = kDisabled;
    }
    return result;
}

ZResult ZStimulator::updateElectrodeChannelMap(ZElectrodeChannelMap* map) {
    if (map == nullptr) {
        return ZResult::NullPointer;
    }
    // The whole record is checked before anything changes: position by
    // position, first the range of its three entries, then their uniqueness.
    std::array<bool, kHighestChannel + 1> used{};
    for (std::size_t k = 0; k < 32; ++k) {
        const std::array<std::uint8_t, 3> entries{map->bank1[k], map->bank2[k], map->bank3[k]};
        for (const std::uint8_t channel : entries) {
            if (channel > kHighestChannel) {
                return ZResult::InvalidElectrode;
            }
        }
        for (const std::uint8_t channel : entries) {
            if (const ZResult marked = markChannel(used, channel); marked != ZResult::Success) {
                return marked;
            }
        }
    }
    for (std::size_t k = 0; k < 32; ++k) {
        state->electrodeChannelMap[k + 1] = map->bank1[k];
        state->electrodeChannelMap[k + 33] = map->bank2[k];
        state->electrodeChannelMap[k + 65] = map->bank3[k];
    }
    return ZResult::Success;
}
