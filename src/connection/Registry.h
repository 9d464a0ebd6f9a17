#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "transport/DeviceTables.h"
#include "zstim/ZStimulator.h"

namespace zstim {

// The live ZStimulator objects of the process and the device index each was last
// set to. Written on the application's threads, under `lock`.
struct Registry {
    // Held by construction, destruction, scan and setDevice. Taken after
    // callbackLock when both are needed (the order is in transport/CallbackLock.h):
    // the hot-plug thread runs callbacks under callbackLock, and they may reach here.
    std::mutex lock;
    std::uint32_t instanceCount = 0;
    std::array<ZStimulator*, kMaxDevices> stimulatorTable{};
};

Registry& registry();

}  // namespace zstim
