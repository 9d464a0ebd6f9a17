#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Protocol.h"
#include "zstim/sim.h"

namespace zstim::sim {

// What the pending faults do to one request and its answer.
struct FaultEffects {
    bool writeFails = false;
    bool readFails = false;
    bool noAnswer = false;
    bool lateAnswer = false;
    bool strayAnswer = false;
    bool longRead = false;
    std::optional<std::size_t> cutTo;
    std::optional<std::uint8_t> echo;
    std::optional<std::uint8_t> status;
};

// Faults waiting for the requests they match. Not synchronised; the device's
// lock covers it.
class FaultPlan {
public:
    void add(const Fault& fault);
    void clear() { pending_.clear(); }
    // Applies every pending fault that matches the request, spending one of its
    // skips or one of its times, and drops the faults that are used up.
    FaultEffects take(const Payload& request);

private:
    std::vector<Fault> pending_;
};

}  // namespace zstim::sim
