#pragma once

// The stimulating part of the tour: patterns, the electrode map, immediate and
// sequenced stimulation, the trigger, the output stage and the module self-test.

#include <zstim/ZStimulator.h>
#include <zstim/sim.h>

namespace demo {

void showPatterns(ZStimulator& stimulator);
void mapElectrodes(ZStimulator& stimulator);
void stimulate(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device);
void playSequence(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device);
void armTrigger(ZStimulator& stimulator, const zstim::sim::VirtualStimulator& device);
void showOutputStage(ZStimulator& stimulator);
void testModules(ZStimulator& stimulator);

}  // namespace demo
