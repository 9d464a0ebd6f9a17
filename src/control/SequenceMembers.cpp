// Sequence programming and playback. The sequence lives in the device; the
// object only keeps the size of an open group, which may not exceed the number
// of enabled modules.

#include "connection/StimulatorState.h"
#include "control/ControlChecks.h"
#include "stimulus/ElectrodeChannel.h"

ZResult ZStimulator::beginningOfSequence() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->beginningOfSequence();
}

ZResult ZStimulator::endOfSequence() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->endOfSequence();
}

// A locked device may still be programmed: the lock is not consulted here.
ZResult ZStimulator::autoStimulus(std::uint8_t electrode, ZConfig configId) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (const ZResult checked = zstim::checkElectrodeAndPattern(*state, electrode, configId);
        checked != ZResult::Success) {
        return checked;
    }
    // groupStimulusCount starts at 1 when the group opens, so a group takes at
    // most enabledModuleCount steps.
    if (state->inGroup != 0 &&
        static_cast<std::uint16_t>(state->groupStimulusCount) > state->enabledModuleCount) {
        return ZResult::TooFewEnabledModules;
    }
    if (!zstim::electrodeHasChannel(electrode)) {
        return ZResult::InvalidElectrode;
    }
    const ZResult result =
        state->deviceInterface->autoStimulus(zstim::channelOf(*state, electrode), configId);
    if (result == ZResult::Success && state->inGroup != 0) {
        ++state->groupStimulusCount;
    }
    return result;
}

ZResult ZStimulator::wait(std::uint16_t duration) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->wait(duration);
}

// Opening a group while one is open starts the count again.
ZResult ZStimulator::beginningOfGroup() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    const ZResult result = state->deviceInterface->beginningOfGroup();
    if (result == ZResult::Success) {
        state->inGroup = 1;
        state->groupStimulusCount = 1;
    }
    return result;
}

ZResult ZStimulator::endOfGroup() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    const ZResult result = state->deviceInterface->endOfGroup();
    if (result == ZResult::Success) {
        state->inGroup = 0;
        state->groupStimulusCount = 0;
    }
    return result;
}

ZResult ZStimulator::play(std::uint16_t times) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    return state->deviceInterface->play(times);
}

// Stopping is always allowed, also on a locked device.
ZResult ZStimulator::stop() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->stop();
}

ZResult ZStimulator::pause() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    return state->deviceInterface->pause();
}

// The record changes only when the device answers with success; the player
// state is limited to 5 on the way in.
ZResult ZStimulator::readSequenceStatus(ZSequenceStatus* output) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    return state->deviceInterface->readSequenceStatus(output);
}
