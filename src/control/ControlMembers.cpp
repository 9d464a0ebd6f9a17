// Stimulation control members: immediate, grouped, sequenced and triggered
// stimulation. Not available in this release yet.

#include "zstim/ZStimulator.h"

ZResult ZStimulator::manualStimulus(std::uint8_t /*electrode*/, ZConfig /*configId*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::groupStimulus(std::uint8_t /*beginFlag*/, std::uint8_t /*playFlag*/,
                                   std::uint16_t /*times*/, std::uint8_t /*count*/,
                                   ZGroupStimulus* /*group*/) {
    return ZResult::NotImplemented;
}

ZResult ZStimulator::beginningOfSequence() { return ZResult::NotImplemented; }
ZResult ZStimulator::endOfSequence() { return ZResult::NotImplemented; }
ZResult ZStimulator::autoStimulus(std::uint8_t /*electrode*/, ZConfig /*configId*/) {
    return ZResult::NotImplemented;
}
ZResult ZStimulator::wait(std::uint16_t /*duration*/) { return ZResult::NotImplemented; }
ZResult ZStimulator::beginningOfGroup() { return ZResult::NotImplemented; }
ZResult ZStimulator::endOfGroup() { return ZResult::NotImplemented; }
ZResult ZStimulator::play(std::uint16_t /*times*/) { return ZResult::NotImplemented; }
ZResult ZStimulator::stop() { return ZResult::NotImplemented; }
ZResult ZStimulator::pause() { return ZResult::NotImplemented; }
ZResult ZStimulator::readSequenceStatus(ZSequenceStatus* /*output*/) {
    return ZResult::NotImplemented;
}
ZResult ZStimulator::triggerStimulus(ZTriggerType /*triggerType*/) {
    return ZResult::NotImplemented;
}
ZResult ZStimulator::stopTriggerStimulus() { return ZResult::NotImplemented; }
