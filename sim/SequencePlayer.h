#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Patterns.h"
#include "Protocol.h"
#include "SequenceTimeline.h"
#include "zstim/sim.h"

namespace zstim::sim {

// The device's sequence store and player. Steps (auto stimulus, wait, begin and
// end of group) are recorded as their requests between begin and end of
// sequence. A playback runs through the stored sequence in time: its position
// follows from the playing time that has passed on the device's clock, so the
// player needs no thread and is up to date whenever it is asked. Every member
// that answers returns the status byte; members that take `now` are given the
// device's clock reading.
class SequencePlayer {
public:
    using Micros = std::chrono::microseconds;

    PlayerState state(Micros now) const;
    PlayerProgress progress(Micros now) const;
    bool programming() const { return state_ == PlayerState::Programming; }
    const std::vector<Payload>& steps() const { return steps_; }

    std::uint8_t begin(Micros now);
    std::uint8_t end();
    // An auto stimulus whose channel and pattern the caller has checked. Inside a
    // group every step drives one more module at the same moment.
    std::uint8_t addStimulus(const Payload& request, std::size_t enabledModules);
    std::uint8_t addWait(const Payload& request);
    std::uint8_t openGroup(const Payload& request);
    std::uint8_t closeGroup(const Payload& request);

    std::uint8_t play(std::uint16_t times, Micros now, const Patterns& patterns,
                      std::size_t enabledModules);
    std::uint8_t pause(Micros now);
    std::uint8_t stop(Micros now);

private:
    // The playback under way (Playing or Paused) as of now.
    struct Position {
        bool playedOut = false;
        std::uint16_t repetition = 0;
        std::size_t step = 0;
        std::uint64_t stimuli = 0;  // started by this playback
    };
    Position position(Micros now) const;
    Micros playingTime(Micros now) const;
    bool playback() const;
    bool stored() const;
    // A playback that has played out by now returns the player to Ready.
    void settle(Micros now);
    // Ends the playback under way, keeping the count of what it delivered.
    void endPlayback(Micros now);

    PlayerState state_ = PlayerState::Empty;
    std::vector<Payload> steps_;
    bool groupOpen_ = false;
    std::vector<std::uint8_t> groupChannels_;  // channels of the open group's steps

    SequenceTimeline timeline_;
    std::uint16_t times_ = 0;
    Micros playedBefore_{0};  // playing time before the last play or resume
    Micros resumedAt_{0};     // clock reading at the last play or resume
    std::uint64_t stimuliOfEndedPlaybacks_ = 0;
};

}  // namespace zstim::sim
