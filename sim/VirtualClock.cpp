/*
 * Keeps simulated time as a microsecond count that moves only when advance gets a positive step.
 */
#include "zstim/sim.h"

namespace zstim::sim {

std::chrono::microseconds VirtualClock::now() const {
    return std::chrono::microseconds(elapsed_.load());
}

void VirtualClock::advance(std::chrono::microseconds step) {
    if (step.count() > 0) {
        elapsed_ += step.count();
    }
}

}  // namespace zstim::sim
