#pragma once

// A connected virtual stimulator whose electrode map is not the identity, so
// every electrode that reaches the wire as its channel can be told apart.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/VirtualBench.h"

namespace zstim::test {

// Electrode e goes to channel 97 - e (1 to 96 and back).
inline std::uint8_t reversedChannel(std::uint8_t electrode) {
    return static_cast<std::uint8_t>(97 - electrode);
}

inline ZElectrodeChannelMap reversedMap() {
    ZElectrodeChannelMap map{};
    for (std::uint8_t k = 0; k < 32; ++k) {
        map.bank1[k] = reversedChannel(k + 1);
        map.bank2[k] = reversedChannel(k + 33);
        map.bank3[k] = reversedChannel(k + 65);
    }
    return map;
}

// A device whose first `enabled` modules are on; the other positions hold
// disabled modules.
inline sim::StimulatorSetup withEnabledModules(std::size_t enabled) {
    sim::StimulatorSetup setup;
    for (std::size_t i = enabled; i < setup.modules.size(); ++i) {
        setup.modules[i].status = 2;
    }
    return setup;
}

// The device answers the next request with this command code with `status`.
inline sim::Fault forcedStatus(std::uint8_t command, std::uint8_t status) {
    sim::Fault fault;
    fault.kind = sim::FaultKind::ForcedStatus;
    fault.value = status;
    fault.command = command;
    return fault;
}

// The 64 request bytes: `prefix`, then zeros.
inline std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& prefix) {
    std::vector<std::uint8_t> bytes(64, 0);
    std::copy(prefix.begin(), prefix.end(), bytes.begin());
    return bytes;
}

// The 64 request bytes of a logged request buffer, without the report id.
inline std::vector<std::uint8_t> payloadOf(const std::vector<std::uint8_t>& buffer) {
    return {buffer.begin() + 1, buffer.end()};
}

inline ZGroupStimulus makeGroup(std::initializer_list<std::uint8_t> electrodes,
                                std::initializer_list<std::uint8_t> patterns) {
    ZGroupStimulus group{};
    std::copy(electrodes.begin(), electrodes.end(), group.electrode);
    std::copy(patterns.begin(), patterns.end(), group.pattern);
    return group;
}

class ControlBench : public VirtualBench {
protected:
    // Connects and installs the reversed map; the wire log starts empty.
    std::shared_ptr<sim::VirtualStimulator> connectMapped(const sim::StimulatorSetup& setup = {}) {
        auto device = plugAndConnect(setup);
        ZElectrodeChannelMap map = reversedMap();
        EXPECT_EQ(stimulator.updateElectrodeChannelMap(&map), ZResult::Success);
        return device;
    }

    // Stores a small balanced pattern under `id` on the device.
    void definePattern(ZConfig id) {
        EXPECT_EQ(stimulator.configureStimulusPattern(id, ZWFType::Waveform0, 1, 100, 100, 100, 100,
                                                      100, 60),
                  ZResult::Success);
    }
};

}  // namespace zstim::test
