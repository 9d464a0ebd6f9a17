// Life of a ZStimulator object and the members that need no device.

#include "zstim/ZStimulator.h"

#include <mutex>

#include "connection/Registry.h"
#include "connection/StimulatorState.h"
#include "transport/CallbackLock.h"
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
    std::unique_ptr<zstim::Interface> leaving;
    {
        const std::lock_guard callbacks(zstim::callbackLock());
        auto& registry = zstim::registry();
        const std::lock_guard guard(registry.lock);
        --registry.instanceCount;
        if (state->connected == 1) {
            disconnect();
        }
        if (state->deviceSelected == 1 && registry.stimulatorTable[state->deviceIndex] == this) {
            registry.stimulatorTable[state->deviceIndex] = nullptr;
        }
        leaving = std::move(state->deviceInterface);
    }
    // The interface goes holding no lock: it withdraws its callbacks and binding,
    // and the last one takes the hot-plug monitor down, joining its thread.
    leaving.reset();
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
