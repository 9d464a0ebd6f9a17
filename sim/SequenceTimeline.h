#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Patterns.h"
#include "Protocol.h"

namespace zstim::sim {

// A stored sequence laid out in time for one run: each lone auto stimulus, each
// wait and each group is a moment, and the moments follow one another. The
// members of a group start together and the group lasts as long as its longest
// member.
class SequenceTimeline {
public:
    using Micros = std::chrono::microseconds;

    // Lays out the steps with the patterns as they are now. Returns the status
    // byte: success, or why the sequence cannot be played as the device is now.
    std::uint8_t layOut(const std::vector<Payload>& steps, const Patterns& patterns,
                        std::size_t enabledModules);

    Micros length() const { return length_; }
    std::uint32_t stimuliPerRun() const { return moments_.empty() ? 0 : moments_.back().startedBy; }
    // For an offset into the run (below length()): the index of the first step of
    // the moment under way, and the auto stimuli started up to that offset.
    std::size_t stepAt(Micros offset) const;
    std::uint32_t stimuliBy(Micros offset) const;

private:
    struct Moment {
        Micros start{0};
        std::size_t step = 0;
        std::uint32_t startedBy = 0;  // auto stimuli started by this moment, its own included
    };
    // The moments that have started at the offset.
    std::size_t startedAt(Micros offset) const;

    std::vector<Moment> moments_;
    Micros length_{0};
};

}  // namespace zstim::sim
