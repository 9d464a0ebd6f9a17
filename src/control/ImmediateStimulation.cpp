// Immediate stimulation: one electrode, or a group of electrode/pattern pairs,
// in one command each.

#include "connection/StimulatorState.h"
#include "control/ControlChecks.h"
#include "stimulus/ElectrodeChannel.h"

ZResult ZStimulator::manualStimulus(std::uint8_t electrode, ZConfig configId) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    if (const ZResult checked = zstim::checkElectrodeAndPattern(*state, electrode, configId);
        checked != ZResult::Success) {
        return checked;
    }
    if (!zstim::electrodeHasChannel(electrode)) {
        return ZResult::InvalidElectrode;
    }
    return state->deviceInterface->manualStimulus(zstim::channelOf(*state, electrode), configId);
}

// Pairs are checked and rewritten to channels one by one, so a failure at pair k
// leaves pairs 0 to k - 1 holding channels. The duplicate test looks only at
// later pairs, which still hold electrode numbers.
ZResult ZStimulator::groupStimulus(std::uint8_t beginFlag, std::uint8_t playFlag,
                                   std::uint16_t times, std::uint8_t count, ZGroupStimulus* group) {
    constexpr std::uint8_t kMostPairs = 16;
    constexpr std::uint8_t kHighestPattern = 15;
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    if (group == nullptr) {
        return ZResult::NullPointer;
    }
    if (count < 1 || count > kMostPairs) {
        return ZResult::InvalidGroupCount;
    }
    if (count > state->enabledModuleCount) {
        return ZResult::TooFewEnabledModules;
    }
    bool unmappedElectrode = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t electrode = group->electrode[i];
        const std::uint8_t pattern = group->pattern[i];
        if (!zstim::electrodeInRange(electrode)) {
            return ZResult::InvalidElectrode;
        }
        if (pattern > kHighestPattern) {
            return ZResult::InvalidConfiguration;
        }
        if (state->configurationDefined[pattern] == 0) {
            return ZResult::ConfigurationNotDefined;
        }
        for (std::size_t j = i + 1; j < count; ++j) {
            if (group->electrode[j] == electrode) {
                return ZResult::DuplicateElectrode;
            }
        }
        // An electrode without a map entry keeps its number and refuses the whole
        // group once every pair has passed the checks above.
        if (zstim::electrodeHasChannel(electrode)) {
            group->electrode[i] = zstim::channelOf(*state, electrode);
        } else {
            unmappedElectrode = true;
        }
    }
    if (unmappedElectrode) {
        return ZResult::InvalidElectrode;
    }
    return state->deviceInterface->groupStimulus(beginFlag, playFlag, times, count, group);
}
