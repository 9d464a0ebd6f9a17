/*
 * Keeps the device's pattern slots, with slot 0 filled once from the factory test pattern and
 * slots from 1 upwards written by the host. configure decodes a request and runs the hardware
 * checks, then the soft checks unless the EEPROM safety byte turns them off. It stores the pattern
 * only when every check passes. read copies a slot back in the same byte layout, and disable wipes
 * a host slot.
 */
#include "Patterns.h"

namespace zstim::sim {

namespace {

bool hostSlot(std::uint8_t id) { return id >= 1 && id < kPatternCount; }

// Bytes 10 and 11 hold the gap and 12 and 13 the interphase; read writes the same layout, so a
// configured pattern reads back byte for byte.
PatternState decode(const Payload& request) {
    PatternState pattern;
    pattern.defined = true;
    pattern.pulses = request[2];
    pattern.waveformType = request[3];
    pattern.amplitude1 = request[4];
    pattern.amplitude2 = request[5];
    pattern.width1 = readU16(request, 6);
    pattern.width2 = readU16(request, 8);
    pattern.gap = readU16(request, 10);
    pattern.interphase = readU16(request, 12);
    return pattern;
}

// What the hardware can produce at all; checked whatever the EEPROM says.
std::uint8_t hardwareCheck(const PatternState& p, const HardwareSetup& hw) {
    if (p.waveformType > 1) {
        return status::InvalidWaveform;
    }
    if (p.pulses == 0) {
        return status::InvalidPulses;
    }
    if (p.amplitude1 == 0 || p.amplitude2 == 0 || p.amplitude1 > hw.maxAmplitude ||
        p.amplitude2 > hw.maxAmplitude) {
        return status::InvalidAmplitude;
    }
    if (p.width1 < kShortestWidth || p.width2 < kShortestWidth || p.width1 > hw.maxWidth ||
        p.width2 > hw.maxWidth) {
        return status::InvalidWidth;
    }
    if (p.interphase < kShortestInterphase || p.interphase > hw.maxInterphase) {
        return status::InvalidInterphase;
    }
    // The period is summed in 32 bits because four 16-bit fields can exceed 65535; the test
    // pattern gives 100 + 100 + 9700 + 100 = 10000.
    const std::uint32_t period = std::uint32_t{p.width1} + p.width2 + p.gap + p.interphase;
    if (p.gap < kShortestGap || period < hw.shortestPeriod || period > hw.longestPeriod) {
        return status::InvalidFrequency;
    }
    return status::Success;
}

// The soft safety limits, skipped while EEPROM byte 243 is 1. Charge is compared
// in picocoulombs (microamperes times microseconds), like the limit itself.
std::uint8_t softCheck(const PatternState& p, const PatternLimits& limits) {
    const std::uint32_t charge1 = std::uint32_t{p.amplitude1} * p.width1;
    const std::uint32_t charge2 = std::uint32_t{p.amplitude2} * p.width2;
    // Balance compares the products exactly: amplitude 10 for 200 microseconds and amplitude 20
    // for 100 microseconds both give 2000 and pass.
    if (charge1 != charge2) {
        return status::ChargeNotBalanced;
    }
    // charge1 is counted in amplitude steps, so it is scaled by the step: amplitude 1 for 100
    // microseconds with a step of 100 gives 1 * 100 * 100 = 10000 picocoulombs.
    if (std::uint64_t{charge1} * limits.amplitudeStep > limits.soft.maxCharge) {
        return status::ChargeTooHigh;
    }
    // The amplitude limit is compared in steps, unscaled.
    if (p.amplitude1 > limits.soft.maxAmplitude || p.amplitude2 > limits.soft.maxAmplitude) {
        return status::AmplitudeTooHigh;
    }
    const std::uint32_t period = std::uint32_t{p.width1} + p.width2 + p.gap + p.interphase;
    // A shorter period means a higher frequency, so the soft limit is a minimum period.
    if (period < limits.soft.period) {
        return status::FrequencyTooHigh;
    }
    return status::Success;
}

}  // namespace

Patterns::Patterns(const PatternState& testPattern) { slots_[0] = testPattern; }

std::uint8_t Patterns::configure(const Payload& request, const PatternLimits& limits) {
    const std::uint8_t id = request[1];
    if (!hostSlot(id)) {
        return status::InvalidPattern;
    }
    const PatternState pattern = decode(request);
    std::uint8_t verdict = hardwareCheck(pattern, limits.hardware);
    // Soft checks run only once the hardware checks pass, so a pattern failing both reports the
    // hardware status.
    if (verdict == status::Success && !limits.safetyDisabled) {
        verdict = softCheck(pattern, limits);
    }
    if (verdict == status::Success) {
        slots_[id] = pattern;
    }
    return verdict;
}

std::uint8_t Patterns::read(std::uint8_t id, Payload& response) const {
    // Unlike configure, read accepts slot 0, so the test pattern can be read back.
    if (id >= kPatternCount) {
        return status::InvalidPattern;
    }
    const PatternState& p = slots_[id];
    if (!p.defined) {
        return status::PatternNotDefined;
    }
    response[2] = p.pulses;
    response[3] = p.waveformType;
    response[4] = p.amplitude1;
    response[5] = p.amplitude2;
    writeU16(response, 6, p.width1);
    writeU16(response, 8, p.width2);
    writeU16(response, 10, p.gap);
    writeU16(response, 12, p.interphase);
    return status::Success;
}

std::uint8_t Patterns::disable(std::uint8_t id) {
    if (!hostSlot(id)) {
        return status::InvalidPattern;
    }
    slots_[id] = PatternState{};
    return status::Success;
}

}  // namespace zstim::sim
