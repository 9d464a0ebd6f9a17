// The output stage: current modules, compliance voltage and voltage measurement.
#include <algorithm>
#include <cstdint>

#include "Firmware.h"

namespace zstim::sim {

namespace {

// A measured voltage as the signed 16-bit value the answer carries.
std::uint16_t sample(std::int32_t value) {
    const std::int32_t clamped = std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

}  // namespace

Payload Firmware::switchModule(const Payload& request, bool enable) {
    const std::uint8_t index = request[1];
    if (index >= kModulePositions) {
        return answer(request, status::InvalidModuleNumber);
    }
    ModuleSetup& module = modules_[index];
    if (module.status == 0) {
        return answer(request, status::InvalidModule);  // nothing fitted at this position
    }
    if (enable && module.status == 1) {
        return answer(request, status::ModuleAlreadyEnabled);
    }
    if (!enable && module.status == 2) {
        return answer(request, status::ModuleAlreadyDisabled);
    }
    module.status = enable ? 1 : 2;
    return answer(request, status::Success);
}

// The compliance voltage of the current level in tenths of a volt: levels
// step evenly up to 100.0 V at level 15.
std::uint16_t Firmware::outputVoltageValue() const {
    return static_cast<std::uint16_t>(outputLevel_ * 1000 / 15);
}

Payload Firmware::outputVoltage(const Payload& request) {
    const std::uint8_t readWrite = request[1];
    if (readWrite > 1) {
        return answer(request, status::InvalidReadWrite);
    }
    if (readWrite == 1) {
        const std::uint8_t level = request[2];
        if (level < hardware_.minVoltageLevel || level > hardware_.maxVoltageLevel) {
            return answer(request, status::InvalidVoltage);
        }
        if (!eeprom_.safetyDisabled() && level > soft_.maxVoltageLevel) {
            return answer(request, status::VoltageAboveLimit);
        }
        outputLevel_ = level;
    }
    Payload response = answer(request, status::Success);
    writeU16(response, 2, outputVoltageValue());
    return response;
}

// A module drives one pulse of the test pattern and samples five voltages: the
// baseline, the first phase, the interphase, the second phase and the
// compliance voltage. Phase voltages are 100 units per microampere (the load of
// the test circuit); a faulty module delivers only half of that.
Payload Firmware::measure(const Payload& request) const {
    const std::uint8_t index = request[1];
    const std::uint8_t channel = request[2];
    if (eeprom_.locked()) {
        return answer(request, status::Locked);
    }
    if (index >= kModulePositions) {
        return answer(request, status::InvalidModule);
    }
    if (channel > kHighestChannel) {
        return answer(request, status::InvalidChannel);
    }
    const ModuleSetup& module = modules_[index];
    if (module.status == 0) {
        return answer(request, status::InvalidModule);
    }
    if (module.status != 1) {
        return answer(request, status::WrongState);  // a disabled module drives nothing
    }
    const PatternState& test = patterns_.at(0);
    const std::int32_t divisor = module.faulty ? 2 : 1;
    // Waveform 1 drives the first phase with the opposite polarity.
    const std::int32_t polarity = test.waveformType == 0 ? 1 : -1;
    const auto phase = [&](std::uint8_t amplitude) {
        const auto microamperes = static_cast<std::int32_t>(amplitude * amplitudeStep());
        return microamperes * 100 / divisor;
    };
    Payload response = answer(request, status::Success);
    writeU16(response, 2, sample(0));
    writeU16(response, 4, sample(polarity * phase(test.amplitude1)));
    writeU16(response, 6, sample(0));
    writeU16(response, 8, sample(-polarity * phase(test.amplitude2)));
    writeU16(response, 10, sample(outputVoltageValue()));
    return response;
}

}  // namespace zstim::sim
