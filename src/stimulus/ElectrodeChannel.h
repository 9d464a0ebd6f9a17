#pragma once

#include <cstdint>

#include "connection/StimulatorState.h"

namespace zstim {

// The range checks admit electrodes up to 100, but the map holds entries for
// electrodes 0 to 96 only. An electrode without an entry reaches no channel the
// caller ever mapped, so every member that takes one refuses it with
// InvalidElectrode after its own checks and before any traffic.
inline bool electrodeHasChannel(std::uint8_t electrode) {
    return electrode < StimulatorState::kElectrodeMapSize;
}

// The device channel of an electrode that has one.
inline std::uint8_t channelOf(const StimulatorState& state, std::uint8_t electrode) {
    return state.electrodeChannelMap[electrode];
}

}  // namespace zstim
