// The output stage: compliance-voltage level, voltage measurement and the
// module self-test.

#include <algorithm>
#include <cstdint>

#include "connection/StimulatorState.h"
#include "stimulus/ElectrodeChannel.h"
#include "stimulus/ModuleGrading.h"
#include "zstim/ZStimulator.h"

namespace {

// Here module is a zero-based index, 0 to 15, unlike the one-based numbers that enableModule and
// disableModule take.
constexpr std::uint8_t kHighestModuleIndex = 15;
constexpr std::uint8_t kHighestElectrode = 100;
constexpr std::uint8_t kSelfTestChannel = 0;  // measured directly, not through the map

}  // namespace

// readWrite 0 reads and 1 writes, and only a write has its level checked. The check runs first
// against maxVoltageLevel and then against the hard range, so a level beyond both reports
// VoltageAboveLimit.
ZResult ZStimulator::maxOutputVoltage(ZMaxOutputVoltage* output, std::uint8_t readWrite,
                                      ZOCVolt level) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    if (readWrite != 0) {
        if (readWrite != 1) {
            return ZResult::InvalidReadWrite;
        }
        // Signed comparisons: a negative level is below every limit.
        const std::int32_t wanted = level;
        if (wanted > state->maxVoltageLevel) {
            return ZResult::VoltageAboveLimit;
        }
        if (wanted < state->minHardVoltageLevel || wanted > state->maxHardVoltageLevel) {
            return ZResult::InvalidVoltage;
        }
    }
    // A read sends the level too; the device ignores it.
    return state->deviceInterface->maxOutputVoltage(output, readWrite, level);
}

// The checks run in a fixed order, so a locked device reports DeviceLocked even when the module or
// electrode is also bad. The electrode reaches the device only as the channel the map gives it.
ZResult ZStimulator::measureOutputVoltage(ZOutputMeasurement* output, std::uint8_t module,
                                          std::uint8_t electrode) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    if (module > kHighestModuleIndex) {
        return ZResult::InvalidModule;
    }
    if (electrode > kHighestElectrode) {
        return ZResult::InvalidElectrode;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    if (!zstim::electrodeHasChannel(electrode)) {
        return ZResult::InvalidElectrode;
    }
    return state->deviceInterface->measureOutputVoltage(output, module,
                                                        zstim::channelOf(*state, electrode));
}

// Reads the device's pattern 0 and scales its amplitudes to microamperes. It then measures each
// enabled module on channel 0 and grades it. Disabled modules report kModuleDisabled, and every
// other position reports kModuleNotTested.
ZResult ZStimulator::testModules(ZTestModules* output) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    zstim::Interface& device = *state->deviceInterface;
    // The device's own test pattern, in device units.
    ZStimulusConfiguration testPattern{};
    if (const ZResult read = device.readStimulusPattern(&testPattern, ZConfig::Config0);
        read != ZResult::Success) {
        return read;
    }
    // The amplitude is widened to 32 bits before multiplying. For example, a device amplitude of
    // 20 with an amplitudeScale of 5 gives 100 microamperes to grade against.
    const std::uint32_t phaseAmplitude1 =
        std::uint32_t{testPattern.amplitude1} * state->amplitudeScale;
    const std::uint32_t phaseAmplitude2 =
        std::uint32_t{testPattern.amplitude2} * state->amplitudeScale;

    std::fill(std::begin(output->moduleResult), std::end(output->moduleResult),
              zstim::kModuleNotTested);
    // A device may declare more modules than the 16 positions that exist.
    const std::size_t modules =
        std::min<std::size_t>(state->moduleCount, StimulatorState::kModules);
    // Stays Success when no module is enabled; after that it holds the result of the latest
    // measurement attempted.
    ZResult pending = ZResult::Success;
    for (std::size_t module = 0; module < modules; ++module) {
        const std::uint32_t status = state->moduleStatus[module];
        // Status 1 is enabled and 2 is disabled, as the module switches set them; any other value
        // reads as not tested.
        if (status != 1) {
            output->moduleResult[module] =
                status == 2 ? zstim::kModuleDisabled : zstim::kModuleNotTested;
            continue;
        }
        ZOutputMeasurement measured{};
        pending = device.measureOutputVoltage(&measured, static_cast<std::uint8_t>(module),
                                              kSelfTestChannel);
        if (pending != ZResult::Success) {
            continue;  // shows as "not tested"; the last failure is what the call returns
        }
        // A failed measurement leaves the caller's moduleMeasurement entry as it was.
        output->moduleMeasurement[module] = measured;
        output->moduleResult[module] =
            zstim::gradeModule(measured, phaseAmplitude1, phaseAmplitude2);
    }
    return pending;
}
