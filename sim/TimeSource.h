#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include "zstim/sim.h"

namespace zstim::sim {

// The time a device's sequence player runs on: a user's virtual clock, or the
// real steady clock when there is none. Only differences between two readings
// mean anything.
class TimeSource {
public:
    explicit TimeSource(std::shared_ptr<const VirtualClock> clock) : clock_(std::move(clock)) {}

    std::chrono::microseconds now() const {
        if (clock_) {
            return clock_->now();
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

private:
    std::shared_ptr<const VirtualClock> clock_;
};

}  // namespace zstim::sim
