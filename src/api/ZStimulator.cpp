// Life of a ZStimulator object and the members that need no device.

#include "zstim/ZStimulator.h"

#include <mutex>

#include "connection/Registry.h"
#include "connection/StimulatorState.h"
#include "transport/StimulatorIdentity.h"
#include "transport/USBInterface.h"

namespace {

constexpr std::uint32_t kLibraryVersion = 0x0305;

}  // namespace

StimulatorState::StimulatorState() {
    for (std::size_t electrode = 0; electrode < electrodeChannelMap.size(); ++electrode) {
        electrodeChannelMap[electrode] = static_cast<std::uint8_t>(electrode);
    }
}

ZStimulator::ZStimulator() {
    auto& registry = zstim::registry();
    const std::lock_guard guard(registry.lock);
    if (registry.instanceCount >= zstim::kMaxDevices) {
        throw maxStimulatorError();
    }
    // If an allocation fails here, nothing is counted and what was made is freed.
    auto created = std::make_unique<StimulatorState>();
    created->deviceInterface = std::make_unique<zstim::USBInterface>(zstim::kStimulatorVendorId,
                                                                     zstim::kStimulatorProductId);
    state = std::move(created);
    ++registry.instanceCount;
}

ZStimulator::~ZStimulator() {
    auto& registry = zstim::registry();
    const std::lock_guard guard(registry.lock);
    --registry.instanceCount;
    if (registry.instanceCount == 0 && state->deviceInterface) {
        state->deviceInterface->shutdownMonitor();
    }
    if (state->connected == 1) {
        disconnect();
    }
    if (state->deviceSelected == 1 && registry.stimulatorTable[state->deviceIndex] == this) {
        registry.stimulatorTable[state->deviceIndex] = nullptr;
    }
    state->deviceInterface.reset();
}

ZResult ZStimulator::libVersion(ZVersion* output) {
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    output->version = kLibraryVersion;
    return ZResult::Success;
}

std::int8_t ZStimulator::isConnected() { return static_cast<std::int8_t>(state->connected); }

ZInterfaceType ZStimulator::getInterface() { return state->deviceInterface->getInterface(); }
