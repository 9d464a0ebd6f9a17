#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace zstim::sim {

// The input reports waiting for one open handle. Like a hidraw file, every open
// handle of a device receives its own copy of each answer. Guarded by the lock
// of the device the handle belongs to.
struct AnswerChannel {
    struct InputReport {
        std::vector<std::uint8_t> bytes;
        bool readFails = false;  // the read that takes this report fails instead
    };
    std::deque<InputReport> queued;
    std::deque<InputReport> held;  // late answers, queued once a read gives up
    // Stray answers: the first read that waits for one misses it; after that it
    // arrives at the next wait or the next request.
    std::deque<InputReport> straying;
    bool strayMissed = false;
    bool dead = false;  // the device was unplugged: every call fails
};

}  // namespace zstim::sim
