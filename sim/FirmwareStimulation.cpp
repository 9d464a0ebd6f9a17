// Stimulation: single and group stimuli, the sequence player and the trigger.
// A locked device refuses to start anything, but stopping is always allowed.
#include <array>
#include <utility>
#include <vector>

#include "Firmware.h"

namespace zstim::sim {

namespace {

// Slot 0 holds the factory test pattern, so single and sequenced stimuli may only name slots 1 to
// kPatternCount - 1.
bool hostPattern(std::uint8_t id) { return id >= 1 && id < kPatternCount; }

}  // namespace

Payload Firmware::manualStimulus(const Payload& request) {
    const std::uint8_t channel = request[1];
    const std::uint8_t pattern = request[2];
    // The lock is checked first, so a locked device answers Locked even for an invalid channel or
    // pattern.
    if (eeprom_.locked()) {
        return answer(request, status::Locked);
    }
    if (channel > kHighestChannel) {
        return answer(request, status::InvalidChannel);
    }
    if (!hostPattern(pattern)) {
        return answer(request, status::InvalidPattern);
    }
    if (!patterns_.defined(pattern)) {
        return answer(request, status::PatternNotDefined);
    }
    // No module state is checked here; the counter simply records one delivered stimulus.
    ++stimulationCount_;
    return answer(request, status::Success);
}

// Up to 16 (channel, pattern) pairs fired together, one module per pair, staged
// over one or more requests. A group may name the test pattern 0. Channel 0
// leads nowhere and may repeat.
Payload Firmware::groupStimulus(const Payload& request) {
    // Byte 1 equal to 1 starts a new group, any other value appends to the staged pairs; byte 2
    // equal to 1 delivers the group as often as the 16-bit count at bytes 3 and 4 says.
    const bool begin = request[1] == 1;
    const bool play = request[2] == 1;
    const std::uint16_t times = readU16(request, 3);
    const std::uint8_t count = request[5];
    if (eeprom_.locked()) {
        return answer(request, status::Locked);
    }
    // This bounds the pairs in this request alone; the combined group is bounded in checkGroup.
    if (count == 0 || count > kModulePositions) {
        return answer(request, status::InvalidGroupCount);
    }
    // The group is built in a copy, so a rejected request leaves the staged pairs unchanged: with
    // 10 pairs staged, adding 8 gives 18, which fails as InvalidGroupCount and keeps the 10.
    std::vector<GroupPair> group = begin ? std::vector<GroupPair>{} : stagedGroup_;
    for (std::size_t i = 0; i < count; ++i) {
        group.push_back(GroupPair{request[6 + 2 * i], request[7 + 2 * i]});
    }
    // Patterns may have been dropped and modules switched since pairs were staged,
    // so the whole group is checked again.
    std::uint8_t verdict = checkGroup(group);
    if (verdict == status::Success && play && times == 0) {
        verdict = status::Failure;  // a delivery count must be given
    }
    if (verdict != status::Success) {
        return answer(request, verdict);
    }
    // Delivering clears the group, so the next request stages from empty even without the begin
    // flag.
    if (play) {
        stimulationCount_ += times;
        group.clear();
    }
    stagedGroup_ = std::move(group);
    return answer(request, status::Success);
}

std::uint8_t Firmware::checkGroup(const std::vector<GroupPair>& pairs) const {
    // Checks run in a fixed order and the first failure is the answer: three pairs with two
    // modules enabled report TooFewEnabledModules even if a channel is also invalid.
    if (pairs.size() > kModulePositions) {
        return status::InvalidGroupCount;
    }
    if (pairs.size() > enabledModules()) {
        return status::TooFewEnabledModules;
    }
    std::array<bool, kHighestChannel + 1> used{};
    for (const GroupPair& pair : pairs) {
        if (pair.channel > kHighestChannel) {
            return status::InvalidChannel;
        }
        if (pair.pattern >= kPatternCount) {
            return status::InvalidPattern;
        }
        if (!patterns_.defined(pair.pattern)) {
            return status::PatternNotDefined;
        }
        // The channel was range-checked above, so indexing used stays in bounds here.
        if (pair.channel != 0 && used[pair.channel]) {
            return status::DuplicateChannel;
        }
        used[pair.channel] = true;
    }
    return status::Success;
}

// A locked device may still be programmed; it only refuses to play.
Payload Firmware::autoStimulus(const Payload& request) {
    const std::uint8_t channel = request[1];
    const std::uint8_t pattern = request[2];
    // Stimuli are only accepted while the player reports it is programming; the lock is not
    // consulted here.
    if (!player_.programming()) {
        return answer(request, status::WrongState);
    }
    if (channel > kHighestChannel) {
        return answer(request, status::InvalidChannel);
    }
    if (!hostPattern(pattern)) {
        return answer(request, status::InvalidPattern);
    }
    if (!patterns_.defined(pattern)) {
        return answer(request, status::PatternNotDefined);
    }
    return answer(request, player_.addStimulus(request, enabledModules()));
}

Payload Firmware::sequenceControl(const Payload& request) {
    const bool locked = eeprom_.locked();
    // The time is read once, so every step of this request sees the same instant.
    const auto now = time_.now();
    switch (request[0]) {
        case command::BeginSequence:
            return answer(request, player_.begin(now));
        case command::Wait:
            return answer(request, player_.addWait(request));
        case command::BeginGroup:
            return answer(request, player_.openGroup(request));
        case command::EndGroup:
            return answer(request, player_.closeGroup(request));
        case command::EndSequence:
            return answer(request, player_.end());
        case command::Play:
            // Only Play and Pause are refused by the lock; Stop and the programming commands pass
            // through.
            return answer(request, locked ? status::Locked
                                          : player_.play(readU16(request, 1), now, patterns_,
                                                         enabledModules()));
        case command::Pause:
            return answer(request, locked ? status::Locked : player_.pause(now));
        case command::Stop:
            return answer(request, player_.stop(now));
        // handle routes only the nine sequence commands here, so the default case is
        // SequenceStatus.
        default: {  // sequence status
            Payload response = answer(request, status::Success);
            response[2] = static_cast<std::uint8_t>(player_.state(now));
            return response;
        }
    }
}

Payload Firmware::trigger(const Payload& request) {
    // Stopping needs no checks and always succeeds, even on a locked device.
    if (request[0] == command::TriggerStop) {
        triggerMode_ = 0;
        return answer(request, status::Success);
    }
    const std::uint8_t type = request[1];
    if (eeprom_.locked()) {
        return answer(request, status::Locked);
    }
    // Mode 0 is what a stop sets, so a start must name 1, 2 or 3.
    if (type < 1 || type > 3) {
        return answer(request, status::InvalidTriggerType);
    }
    triggerMode_ = type;
    return answer(request, status::Success);
}

}  // namespace zstim::sim
