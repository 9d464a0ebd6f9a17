#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Eeprom.h"
#include "Patterns.h"
#include "Protocol.h"
#include "SequencePlayer.h"
#include "TimeSource.h"
#include "zstim/sim.h"

namespace zstim::sim {

// The firmware of one stimulator: its whole state and the answer to every
// request, computed from that state alone. Not synchronised; its owner holds
// the device's lock around every call.
class Firmware {
public:
    explicit Firmware(const StimulatorSetup& setup);

    // Carries out one request and returns the 64-byte answer.
    Payload handle(const Payload& request);

    const Eeprom& eeprom() const { return eeprom_; }
    const Patterns& patterns() const { return patterns_; }
    std::uint8_t moduleStatus(std::size_t index) const;
    std::uint8_t outputLevel() const { return outputLevel_; }
    const SequencePlayer& player() const { return player_; }
    PlayerState playerState() const { return player_.state(time_.now()); }
    PlayerProgress playerProgress() const { return player_.progress(time_.now()); }
    std::uint8_t triggerMode() const { return triggerMode_; }
    std::uint32_t stimulationCount() const { return stimulationCount_; }

private:
    // One (channel, pattern) pair of a group stimulus.
    struct GroupPair {
        std::uint8_t channel = 0;
        std::uint8_t pattern = 0;
    };

    // Identity and limits.
    Payload deviceInfo(const Payload& request) const;
    Payload hardwareValues(const Payload& request) const;
    Payload softLimits(const Payload& request);
    // Maintenance family (command 0).
    Payload maintenance(const Payload& request);
    // Output stage.
    Payload switchModule(const Payload& request, bool enable);
    Payload outputVoltage(const Payload& request);
    Payload measure(const Payload& request) const;
    // Stimulation.
    Payload manualStimulus(const Payload& request);
    Payload groupStimulus(const Payload& request);
    std::uint8_t checkGroup(const std::vector<GroupPair>& pairs) const;
    Payload autoStimulus(const Payload& request);
    Payload sequenceControl(const Payload& request);
    Payload trigger(const Payload& request);

    std::uint32_t amplitudeStep() const;
    std::size_t enabledModules() const;
    std::uint16_t outputVoltageValue() const;
    PatternLimits patternLimits() const;

    std::uint32_t serialNumber_;
    std::uint16_t motherboardFirmware_;
    std::uint16_t protocolVersion_;
    std::array<ModuleSetup, kModulePositions> modules_{};
    HardwareSetup hardware_;
    SoftLimitSetup soft_;
    Eeprom eeprom_;
    Patterns patterns_;
    SequencePlayer player_;
    std::uint8_t outputLevel_;
    std::uint8_t triggerMode_ = 0;
    std::uint32_t stimulationCount_ = 0;
    std::vector<GroupPair> stagedGroup_;  // staged by group stimuli, not yet delivered
    TimeSource time_;
};

}  // namespace zstim::sim
