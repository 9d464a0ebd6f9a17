#include "stimulus/PatternLimits.h"

#include "connection/FrequencyPeriod.h"

namespace zstim {
namespace {

constexpr std::uint16_t kShortestWidth = 44;
constexpr std::uint16_t kShortestInterphase = 53;
constexpr std::int64_t kShortestGap = 53;
constexpr std::int64_t kLongestGap = 65535;
constexpr std::uint32_t kLargestDeviceAmplitude = 255;  // one byte on the wire

// The checks that hold whatever the safety flag says.
ZResult checkHardLimits(const StimulatorState& state, const PatternRequest& p, std::int64_t gap) {
    if (p.frequency == 0) {
        return ZResult::InvalidFrequency;
    }
    if (p.configId < 1 || p.configId > 15) {
        return ZResult::InvalidConfiguration;
    }
    if (static_cast<std::uint32_t>(p.waveformType) > 1) {
        return ZResult::InvalidWaveformType;
    }
    if (p.pulses == 0) {
        return ZResult::InvalidPulses;
    }
    if (p.frequency < state.minHardFrequency || p.frequency > state.maxHardFrequency) {
        return ZResult::InvalidFrequency;
    }
    if (p.width1 < kShortestWidth || p.width2 < kShortestWidth) {
        return ZResult::InvalidWidth;
    }
    if (gap > kLongestGap || gap < kShortestGap) {
        return ZResult::InvalidFrequency;
    }
    if (p.interphase < kShortestInterphase) {
        return ZResult::InvalidInterphase;
    }
    return ZResult::Success;
}

// The soft safety limits, compared in the caller's units. Products of two 16-bit
// values fit 32 bits.
ZResult checkSoftLimits(const StimulatorState& state, const PatternRequest& p) {
    const std::uint32_t charge1 = std::uint32_t{p.amplitude1} * p.width1;
    const std::uint32_t charge2 = std::uint32_t{p.amplitude2} * p.width2;
    if (charge1 != charge2) {
        return ZResult::ChargeNotBalanced;
    }
    if (charge1 > state.maxCharge) {
        return ZResult::ChargeTooHigh;
    }
    if (p.amplitude1 > state.maxAmplitude || p.amplitude2 > state.maxAmplitude) {
        return ZResult::AmplitudeTooHigh;
    }
    if (p.frequency > state.maxFrequency) {
        return ZResult::FrequencyTooHigh;
    }
    if (p.width1 > state.maxHardWidth || p.width2 > state.maxHardWidth) {
        return ZResult::InvalidWidth;
    }
    if (p.interphase > state.maxHardInterphase) {
        return ZResult::InvalidInterphase;
    }
    return ZResult::Success;
}

}  // namespace

PatternCheck checkPattern(const StimulatorState& state, const PatternRequest& pattern) {
    PatternCheck check;
    // The device takes the gap after the pulse instead of the frequency. The
    // period is at most 1,000,000 us here, so the difference fits easily.
    const std::int64_t period = convertFrequencyPeriod(pattern.frequency);
    const std::int64_t gap = period - pattern.interphase - pattern.width2 - pattern.width1;
    check.result = checkHardLimits(state, pattern, gap);
    if (check.result == ZResult::Success && state.safetyDisabled == 0) {
        check.result = checkSoftLimits(state, pattern);
    }
    if (check.result != ZResult::Success) {
        return check;
    }

    // The device receives amplitude / amplitudeScale in one byte, the remainder
    // dropped. A quotient above 255 would arrive cut to its low byte (300 as 44),
    // so it is refused whatever the safety flag says.
    const std::uint32_t device1 = pattern.amplitude1 / state.amplitudeScale;
    const std::uint32_t device2 = pattern.amplitude2 / state.amplitudeScale;
    if (device1 > kLargestDeviceAmplitude || device2 > kLargestDeviceAmplitude) {
        check.result = ZResult::InvalidAmplitude;
        return check;
    }
    // Balanced in microamperes is not enough: the dropped remainders can leave the
    // phases the device drives unbalanced (150 x 100 against 100 x 150 arrives as
    // 1 x 100 against 1 x 150), a net charge into tissue.
    if (state.safetyDisabled == 0 && device1 * pattern.width1 != device2 * pattern.width2) {
        check.result = ZResult::ChargeNotBalanced;
        return check;
    }
    check.deviceAmplitude1 = static_cast<std::uint8_t>(device1);
    check.deviceAmplitude2 = static_cast<std::uint8_t>(device2);
    check.gap = static_cast<std::uint16_t>(gap);
    return check;
}

}  // namespace zstim
