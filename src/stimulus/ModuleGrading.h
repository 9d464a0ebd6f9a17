#pragma once

#include <cstdint>

#include "zstim/ZStimulator.h"

namespace zstim {

// Self-test results per module.
inline constexpr std::int32_t kModuleNotTested = 0;  // absent, or its measurement failed
inline constexpr std::int32_t kModuleDisabled = 2;
inline constexpr std::int32_t kModulePassed = 3;
inline constexpr std::int32_t kModuleFailed = 4;

// Grades one module's measurement of the test pattern. Values 0 and 2 (baseline
// and interphase) must lie near zero, and the voltage of each phase (values 1 and
// 3) must be 0.8 to 1.2 times that phase's amplitude in microamperes.
// phaseAmplitude1 and phaseAmplitude2 are the test pattern's amplitudes already
// multiplied by the amplitude scale.
std::int32_t gradeModule(const ZOutputMeasurement& measurement, std::uint32_t phaseAmplitude1,
                         std::uint32_t phaseAmplitude2);

}  // namespace zstim
