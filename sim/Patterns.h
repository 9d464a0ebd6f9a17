#pragma once

#include <array>
#include <cstdint>

#include "Protocol.h"
#include "zstim/sim.h"

namespace zstim::sim {

// What a pattern is checked against when it is configured.
struct PatternLimits {
    HardwareSetup hardware;
    SoftLimitSetup soft;
    bool safetyDisabled = false;
    std::uint32_t amplitudeStep = 1;  // microamperes per device amplitude unit
};

// The 16 pattern slots. Slot 0 holds the device's own test pattern, which the
// host may read but never overwrite or drop; slots 1 to 15 are the host's.
class Patterns {
public:
    explicit Patterns(const PatternState& testPattern);

    const PatternState& at(std::uint8_t id) const { return slots_[id]; }
    bool defined(std::uint8_t id) const { return id < kPatternCount && slots_[id].defined; }

    // Each returns the status byte of the answer.
    std::uint8_t configure(const Payload& request, const PatternLimits& limits);
    std::uint8_t read(std::uint8_t id, Payload& response) const;
    std::uint8_t disable(std::uint8_t id);

private:
    std::array<PatternState, kPatternCount> slots_{};
};

}  // namespace zstim::sim
