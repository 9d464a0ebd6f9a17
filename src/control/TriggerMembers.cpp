// Triggered stimulation: arming and disarming the device's external trigger.
// Whether it is armed is the device's state only.

#include <cstdint>

#include "connection/StimulatorState.h"
#include "zstim/ZStimulator.h"

ZResult ZStimulator::triggerStimulus(ZTriggerType triggerType) {
    constexpr std::uint32_t kTriggerTypes = 3;
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (state->deviceLocked != 0) {
        return ZResult::DeviceLocked;
    }
    // Types 1 to 3: shifted to 0 to 2 as unsigned, 0 and negatives wrap far above.
    if (static_cast<std::uint32_t>(triggerType) - 1U >= kTriggerTypes) {
        return ZResult::InvalidTriggerType;
    }
    return state->deviceInterface->triggerStimulus(triggerType);
}

// Disarming is always allowed, also on a locked device.
ZResult ZStimulator::stopTriggerStimulus() {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    return state->deviceInterface->stopTriggerStimulus();
}
