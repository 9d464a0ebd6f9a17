#include "SequencePlayer.h"

namespace zstim::sim {

bool SequencePlayer::stored() const {
    return state_ == PlayerState::Ready || state_ == PlayerState::Playing ||
           state_ == PlayerState::Paused || state_ == PlayerState::Stopped;
}

std::uint8_t SequencePlayer::begin() {
    // A new sequence replaces the stored one and ends any playback.
    steps_.clear();
    groupOpen_ = false;
    groupSteps_ = 0;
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
        if (groupSteps_ >= enabledModules) {
            return status::TooFewEnabledModules;
        }
        ++groupSteps_;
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
    groupSteps_ = 0;
    steps_.push_back(request);
    return status::Success;
}

std::uint8_t SequencePlayer::closeGroup(const Payload& request) {
    if (!programming()) {
        return status::WrongState;
    }
    groupOpen_ = false;
    groupSteps_ = 0;
    steps_.push_back(request);
    return status::Success;
}

std::uint8_t SequencePlayer::play() {
    if (!stored()) {
        return status::WrongState;
    }
    state_ = PlayerState::Playing;
    return status::Success;
}

std::uint8_t SequencePlayer::pause() {
    if (state_ != PlayerState::Playing) {
        return status::WrongState;
    }
    state_ = PlayerState::Paused;
    return status::Success;
}

std::uint8_t SequencePlayer::stop() {
    // Stopping is always safe to ask for; with nothing stored there is nothing to stop.
    if (stored()) {
        state_ = PlayerState::Stopped;
    }
    return status::Success;
}

}  // namespace zstim::sim
