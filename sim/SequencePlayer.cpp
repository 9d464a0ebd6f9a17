#include "SequencePlayer.h"

#include <algorithm>

namespace zstim::sim {

bool SequencePlayer::stored() const {
    return state_ == PlayerState::Ready || playback() || state_ == PlayerState::Stopped;
}

bool SequencePlayer::playback() const {
    return state_ == PlayerState::Playing || state_ == PlayerState::Paused;
}

SequencePlayer::Micros SequencePlayer::playingTime(Micros now) const {
    if (state_ != PlayerState::Playing) {
        return playedBefore_;
    }
    return playedBefore_ + std::max(Micros{0}, now - resumedAt_);
}

SequencePlayer::Position SequencePlayer::position(Micros now) const {
    if (!playback()) {
        return {};
    }
    const Micros played = playingTime(now);
    const Micros run = timeline_.length();
    // times_ is at least 1, so a playback of runs of no length is over at once.
    if (played >= run * times_) {
        return {true, times_, 0, std::uint64_t{times_} * timeline_.stimuliPerRun()};
    }
    const auto repetition = static_cast<std::uint16_t>(played / run);
    const Micros offset = played % run;
    return {false, repetition, timeline_.stepAt(offset),
            std::uint64_t{repetition} * timeline_.stimuliPerRun() + timeline_.stimuliBy(offset)};
}

PlayerState SequencePlayer::state(Micros now) const {
    return position(now).playedOut ? PlayerState::Ready : state_;
}

PlayerProgress SequencePlayer::progress(Micros now) const {
    const Position at = position(now);
    const std::uint64_t stimuli = stimuliOfEndedPlaybacks_ + at.stimuli;
    if (at.playedOut || !playback()) {
        return PlayerProgress{0, 0, stimuli};
    }
    return PlayerProgress{at.repetition, at.step, stimuli};
}

void SequencePlayer::settle(Micros now) {
    if (position(now).playedOut) {
        endPlayback(now);
        state_ = PlayerState::Ready;
    }
}

void SequencePlayer::endPlayback(Micros now) {
    if (playback()) {
        stimuliOfEndedPlaybacks_ += position(now).stimuli;
        playedBefore_ = Micros{0};
        times_ = 0;
    }
}

std::uint8_t SequencePlayer::begin(Micros now) {
    // A new sequence replaces the stored one and ends any playback.
    endPlayback(now);
    steps_.clear();
    groupOpen_ = false;
    groupChannels_.clear();
    state_ = PlayerState::Programming;
    return status::Success;
}

std::uint8_t SequencePlayer::end() {
    if (!programming()) {
        return status::WrongState;
    }
    groupOpen_ = false;  // a group left open ends with the sequence
    state_ = PlayerState::Ready;
    return status::Success;
}

std::uint8_t SequencePlayer::addStimulus(const Payload& request, std::size_t enabledModules) {
    if (!programming()) {
        return status::WrongState;
    }
    if (groupOpen_) {
        const std::uint8_t channel = request[1];
        if (groupChannels_.size() >= enabledModules) {
            return status::TooFewEnabledModules;
        }
        // Two modules never drive one channel at once; channel 0 leads nowhere.
        if (channel != 0 && std::ranges::count(groupChannels_, channel) != 0) {
            return status::DuplicateChannel;
        }
        groupChannels_.push_back(channel);
    }
    steps_.push_back(request);
    return status::Success;
}

std::uint8_t SequencePlayer::addWait(const Payload& request) {
    // Outside programming a wait is carried out at once and leaves nothing behind.
    if (programming()) {
        steps_.push_back(request);
    }
    return status::Success;
}

std::uint8_t SequencePlayer::openGroup(const Payload& request) {
    if (!programming()) {
        return status::WrongState;
    }
    // Opening a group inside a group starts a new one.
    groupOpen_ = true;
    groupChannels_.clear();
    steps_.push_back(request);
    return status::Success;
}

std::uint8_t SequencePlayer::closeGroup(const Payload& request) {
    if (!programming()) {
        return status::WrongState;
    }
    groupOpen_ = false;
    groupChannels_.clear();
    steps_.push_back(request);
    return status::Success;
}

std::uint8_t SequencePlayer::play(std::uint16_t times, Micros now, const Patterns& patterns,
                                  std::size_t enabledModules) {
    settle(now);
    if (state_ == PlayerState::Paused) {
        // Resumes where it was paused, with the count it was started with.
        resumedAt_ = now;
        state_ = PlayerState::Playing;
        return status::Success;
    }
    if (state_ != PlayerState::Ready && state_ != PlayerState::Stopped) {
        return status::WrongState;
    }
    if (times == 0) {
        return status::Failure;
    }
    const std::uint8_t verdict = timeline_.layOut(steps_, patterns, enabledModules);
    if (verdict != status::Success) {
        return verdict;
    }
    times_ = times;
    playedBefore_ = Micros{0};
    resumedAt_ = now;
    state_ = PlayerState::Playing;
    return status::Success;
}

std::uint8_t SequencePlayer::pause(Micros now) {
    settle(now);
    if (state_ != PlayerState::Playing) {
        return status::WrongState;
    }
    playedBefore_ = playingTime(now);
    state_ = PlayerState::Paused;
    return status::Success;
}

std::uint8_t SequencePlayer::stop(Micros now) {
    settle(now);
    // Stopping is always safe to ask for; with nothing stored there is nothing to stop.
    if (stored()) {
        endPlayback(now);
        state_ = PlayerState::Stopped;
    }
    return status::Success;
}

}  // namespace zstim::sim
