#pragma once

// The part of the tour that needs no stimulation.

#include <zstim/ZStimulator.h>
#include <zstim/sim.h>

#include <cstddef>

namespace demo {

void plugDevices(zstim::sim::VirtualBus& bus);
void showIdentity(ZStimulator& stimulator);
void showLimits(ZStimulator& stimulator);
void changeSoftLimits(ZStimulator& stimulator);
void showEeprom(ZStimulator& stimulator);
void showWire(const zstim::sim::VirtualStimulator& device);
void surveyOthers(std::size_t chosen, std::size_t count);

}  // namespace demo
