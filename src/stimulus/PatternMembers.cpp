// Stimulus patterns: configure one under the soft and hard limits, read one back
// in caller units, and drop one.

#include <cstdint>

#include "connection/FrequencyPeriod.h"
#include "connection/StimulatorState.h"
#include "stimulus/PatternLimits.h"
#include "zstim/ZStimulator.h"

ZResult ZStimulator::configureStimulusPattern(ZConfig configId, ZWFType waveformType,
                                              std::uint8_t pulses, std::uint16_t amplitude1,
                                              std::uint16_t amplitude2, std::uint16_t width1,
                                              std::uint16_t width2, std::uint32_t frequency,
                                              std::uint16_t interphase) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    const zstim::PatternRequest pattern{configId, waveformType, pulses,    amplitude1, amplitude2,
                                        width1,   width2,       frequency, interphase};
    const zstim::PatternCheck check = zstim::checkPattern(*state, pattern);
    if (check.result != ZResult::Success) {
        return check.result;
    }
    const ZResult result = state->deviceInterface->configureStimulusPattern(
        static_cast<std::uint8_t>(configId), waveformType, pulses, check.deviceAmplitude1,
        check.deviceAmplitude2, width1, width2, check.gap, interphase);
    if (result == ZResult::Success) {
        state->configurationDefined[static_cast<std::size_t>(configId)] = 1;
    }
    return result;
}

ZResult ZStimulator::readStimulusPattern(ZStimulusConfiguration* output, ZConfig configId) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    // Unsigned, so a negative id fails and the device's own pattern 0 passes.
    const auto id = static_cast<std::uint32_t>(configId);
    if (id >= state->configurationDefined.size()) {
        return ZResult::InvalidConfiguration;
    }
    if (state->configurationDefined[id] == 0) {
        return ZResult::ConfigurationNotDefined;
    }
    // The interface fills the record only when the device answered success.
    const ZResult result = state->deviceInterface->readStimulusPattern(output, configId);
    if (result != ZResult::Success) {
        return result;
    }
    // Device units back to microamperes: the amplitude the device really uses.
    output->amplitude1 = static_cast<std::uint16_t>(output->amplitude1 * state->amplitudeScale);
    output->amplitude2 = static_cast<std::uint16_t>(output->amplitude2 * state->amplitudeScale);
    output->frequency = zstim::convertFrequencyPeriod(output->frequency);
    return ZResult::Success;
}

ZResult ZStimulator::DisableStimulusConfiguration(std::uint8_t configId) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (configId < 1 || configId > 15) {
        return ZResult::InvalidConfiguration;
    }
    // The device drops the pattern; the object's flag stays as it was.
    return state->deviceInterface->DisableStimulusConfiguration(configId);
}
