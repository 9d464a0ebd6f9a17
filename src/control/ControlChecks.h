#pragma once

#include <cstdint>

#include "connection/StimulatorState.h"
#include "zstim/ZStimulator.h"

namespace zstim {

// Electrode numbers the stimulation members accept before the map is consulted.
inline bool electrodeInRange(std::uint8_t electrode) { return electrode >= 1 && electrode <= 100; }

// Patterns 1 to 15 are the caller's; 0 belongs to the device. Compared as a
// signed 32-bit value, so a negative id fails too.
inline bool isCallerPattern(ZConfig configId) {
    const auto id = static_cast<std::int32_t>(configId);
    return id >= 1 && id <= 15;
}

// The checks every single-electrode stimulation makes of its arguments, in
// order: the electrode's range, the pattern id, and that the pattern was
// configured. Success when all hold.
ZResult checkElectrodeAndPattern(const StimulatorState& state, std::uint8_t electrode,
                                 ZConfig configId);

}  // namespace zstim
