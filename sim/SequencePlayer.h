#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Protocol.h"
#include "zstim/sim.h"

namespace zstim::sim {

// The device's sequence store and player. Steps (auto stimulus, wait, begin and
// end of group) are recorded as their requests between begin and end of
// sequence; playback runs from a stored sequence and can be paused and stopped.
// Every member that answers returns the status byte; steps other than a wait
// are refused outside programming.
class SequencePlayer {
public:
    PlayerState state() const { return state_; }
    bool programming() const { return state_ == PlayerState::Programming; }
    const std::vector<Payload>& steps() const { return steps_; }

    std::uint8_t begin();
    std::uint8_t end();
    // An auto stimulus whose channel and pattern the caller has checked. Inside a
    // group every step drives one more module at the same moment.
    std::uint8_t addStimulus(const Payload& request, std::size_t enabledModules);
    std::uint8_t addWait(const Payload& request);
    std::uint8_t openGroup(const Payload& request);
    std::uint8_t closeGroup(const Payload& request);

    std::uint8_t play();
    std::uint8_t pause();
    std::uint8_t stop();

private:
    bool stored() const;

    PlayerState state_ = PlayerState::Empty;
    std::vector<Payload> steps_;
    bool groupOpen_ = false;
    std::size_t groupSteps_ = 0;
};

}  // namespace zstim::sim
