/*
 * Builds one stimulator's firmware state from a StimulatorSetup and answers each request by
 * dispatching on its first byte to a handler. The handlers here and in the other Firmware source
 * files share the private members directly. The EEPROM lock and safety bytes, the enabled modules
 * and the soft limits are read afresh by each handler, so a change made by one request governs the
 * next.
 */
#include "Firmware.h"

#include <algorithm>

#include "SerialValue.h"

namespace zstim::sim {

namespace {

// A numeric serial number wins over the serial string; with neither, the serial is 0, whose device
// type 0 counts amplitude in single microamperes.
std::uint32_t reportedSerial(const StimulatorSetup& setup) {
    if (setup.serialNumber) {
        return *setup.serialNumber;
    }
    return setup.serialString ? serialValue(*setup.serialString) : 0;
}

// Bits 16 to 23 of the serial number are the device type; type 1 counts
// amplitude in steps of 100 microamperes.
std::uint32_t stepFor(std::uint32_t serial) { return ((serial >> 16) & 0xFFU) == 1 ? 100 : 1; }

// The factory test pattern in slot 0: one balanced 100 microampere pulse of
// 100 microseconds per phase at 100 Hz, which the module self-test measures.
PatternState testPattern(std::uint32_t serial, const HardwareSetup& hardware) {
    // On a type 1 device 100 microamperes is one step, elsewhere 100 steps; the result is clamped
    // to at least 1 and at most the hardware maximum, so a maximum of 0 still gives 1.
    const auto wanted = static_cast<std::uint8_t>(100 / stepFor(serial));
    const std::uint8_t amplitude =
        std::max<std::uint8_t>(1, std::min(wanted, hardware.maxAmplitude));
    PatternState pattern;
    pattern.defined = true;
    pattern.pulses = 1;
    pattern.waveformType = 0;
    pattern.amplitude1 = amplitude;
    pattern.amplitude2 = amplitude;
    pattern.width1 = 100;
    pattern.width2 = 100;
    pattern.interphase = 100;
    // A 100 Hz period is 10000 microseconds, and the two phases and the interphase take 300 of
    // them.
    pattern.gap = 10000 - 300;
    return pattern;
}

Eeprom::Bytes initialEeprom(const StimulatorSetup& setup) {
    // The setup's lock and safety bytes overwrite whatever its EEPROM image holds at those two
    // positions.
    Eeprom::Bytes bytes = setup.eeprom;
    bytes[Eeprom::kSafetyByte] = setup.safetyDisabledByte;
    bytes[Eeprom::kLockByte] = setup.lockByte;
    return bytes;
}

}  // namespace

// patterns_ is built from serialNumber_, which is declared before it and so already initialised;
// the output starts at the lowest hardware voltage level.
Firmware::Firmware(const StimulatorSetup& setup)
    : serialNumber_(reportedSerial(setup)),
      motherboardFirmware_(setup.motherboardFirmwareVersion),
      protocolVersion_(setup.protocolVersion),
      hardware_(setup.hardware),
      soft_(setup.softLimits),
      eeprom_(initialEeprom(setup)),
      patterns_(testPattern(serialNumber_, setup.hardware)),
      outputLevel_(setup.hardware.minVoltageLevel),
      time_(setup.clock) {
    // Positions the setup does not fill have no module; more than 16 cannot exist.
    modules_.fill(ModuleSetup{0, 0, false});
    const std::size_t fitted = std::min(setup.modules.size(), modules_.size());
    std::copy_n(setup.modules.begin(), fitted, modules_.begin());
}

Payload Firmware::handle(const Payload& request) {
    // Every command not listed here, unknown ones included, gets a Failure answer.
    switch (request[0]) {
        case command::Maintenance:
            return maintenance(request);
        case command::ManualStimulus:
            return manualStimulus(request);
        case command::MeasureOutput:
            return measure(request);
        case command::AutoStimulus:
            return autoStimulus(request);
        case command::BeginSequence:
        case command::Wait:
        case command::BeginGroup:
        case command::EndGroup:
        case command::EndSequence:
        case command::Play:
        case command::Stop:
        case command::Pause:
        case command::SequenceStatus:
            return sequenceControl(request);
        case command::OutputVoltage:
            return outputVoltage(request);
        case command::DeviceInfo:
            return deviceInfo(request);
        case command::EnableModule:
            return switchModule(request, true);
        case command::DisableModule:
            return switchModule(request, false);
        case command::ConfigurePattern:
            // The limits are taken at call time, so a safety byte written by an earlier request
            // applies to this configure.
            return answer(request, patterns_.configure(request, patternLimits()));
        case command::ReadPattern: {
            Payload response = answer(request, status::Success);
            // Byte 1 of the answer carries the status, so the Success set by answer() is replaced
            // by what read reports.
            response[1] = patterns_.read(request[1], response);
            return response;
        }
        case command::SoftLimits:
            return softLimits(request);
        case command::GroupStimulus:
            return groupStimulus(request);
        case command::TriggerStart:
        case command::TriggerStop:
            return trigger(request);
        default:
            return answer(request, status::Failure);
    }
}

Payload Firmware::maintenance(const Payload& request) {
    const std::uint8_t sub = request[1];
    // Sub-commands from ReadEepromFirst map to blocks 1 upwards: the first returns bytes 0 to 31,
    // the next bytes 32 to 87.
    if (sub >= maintenance::ReadEepromFirst && sub <= maintenance::ReadEepromLast) {
        Payload response = answer(request, status::Success);
        eeprom_.copyBlock(static_cast<unsigned>(sub - maintenance::ReadEepromFirst) + 1, response);
        return response;
    }
    switch (sub) {
        case maintenance::WriteEeprom:
            // The address is a single byte, so any value lands inside the 256-byte memory; writing
            // byte 243 or 244 changes the safety or lock state at once.
            eeprom_.write(request[2], request[3]);
            return answer(request, status::Success);
        case maintenance::EraseEeprom:
            // Erasing sets the lock byte to 0xFF, so the device ends up locked with the soft
            // checks on.
            eeprom_.erase();
            return answer(request, status::Success);
        case maintenance::DisablePattern:
            return answer(request, patterns_.disable(request[2]));
        case maintenance::HardwareValues:
            return hardwareValues(request);
        default:
            return answer(request, status::Failure);
    }
}

std::uint8_t Firmware::moduleStatus(std::size_t index) const {
    // An index past the last position reads as 0, the same as an empty position.
    return index < modules_.size() ? modules_[index].status : 0;
}

std::uint32_t Firmware::amplitudeStep() const { return stepFor(serialNumber_); }

std::size_t Firmware::enabledModules() const {
    // Only status 1 counts; 2 marks a fitted but disabled module and 0 an empty position.
    return static_cast<std::size_t>(std::count_if(
        modules_.begin(), modules_.end(), [](const ModuleSetup& m) { return m.status == 1; }));
}

PatternLimits Firmware::patternLimits() const {
    return PatternLimits{hardware_, soft_, eeprom_.safetyDisabled(), amplitudeStep()};
}

}  // namespace zstim::sim
