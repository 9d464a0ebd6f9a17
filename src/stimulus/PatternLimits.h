#pragma once

#include <cstdint>

#include "connection/StimulatorState.h"
#include "zstim/ZStimulator.h"

namespace zstim {

// A pattern as the caller gives it: microamperes, microseconds, hertz.
struct PatternRequest {
    ZConfig configId;
    ZWFType waveformType;
    std::uint8_t pulses;
    std::uint16_t amplitude1;
    std::uint16_t amplitude2;
    std::uint16_t width1;
    std::uint16_t width2;
    std::uint32_t frequency;
    std::uint16_t interphase;
};

// The verdict on a pattern and, when it passed, what the device receives.
struct PatternCheck {
    ZResult result = ZResult::Success;
    std::uint8_t deviceAmplitude1 = 0;
    std::uint8_t deviceAmplitude2 = 0;
    std::uint16_t gap = 0;  // microseconds from the end of one pulse to the next
};

// Every check a pattern passes before it is sent, in order; the first failure
// decides. The soft limits are skipped while the device's safety is disabled.
PatternCheck checkPattern(const StimulatorState& state, const PatternRequest& pattern);

}  // namespace zstim
