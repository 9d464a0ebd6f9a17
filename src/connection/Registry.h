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
    std::mutex lock;  // held by construction, destruction, scan and setDevice
    std::uint32_t instanceCount = 0;
    std::array<ZStimulator*, kMaxDevices> stimulatorTable{};
};

Registry& registry();

}  // namespace zstim
