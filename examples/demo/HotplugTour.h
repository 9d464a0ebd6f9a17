#pragma once

// Pulling a stimulator out in the middle of a session and plugging it back in.

#include <zstim/ZStimulator.h>
#include <zstim/sim.h>

#include <memory>

namespace demo {

void unplugAndReplug(ZStimulator& stimulator, zstim::sim::VirtualBus& bus,
                     const std::shared_ptr<zstim::sim::VirtualStimulator>& device);

}  // namespace demo
