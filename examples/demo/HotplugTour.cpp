#include "HotplugTour.h"

#include <cstdio>

#include "DemoText.h"

namespace demo {

void unplugAndReplug(ZStimulator& stimulator, zstim::sim::VirtualBus& bus,
                     const std::shared_ptr<zstim::sim::VirtualStimulator>& device) {
    heading("Unplugging and plugging back");
    std::printf("  USB address %u\n", stimulator.getUSBAddress());

    // The hot-plug monitor hears of it, closes the device and marks it absent.
    bus.unplug(device);
    std::printf("  the cable is pulled\n");
    check("electrode 1 with pattern 1", stimulator.manualStimulus(1, ZConfig::Config1));
    ZSequenceStatus status{};
    check("read the sequence status", stimulator.readSequenceStatus(&status));
    std::printf("  USB address now %u; still connected: %s\n", stimulator.getUSBAddress(),
                stimulator.isConnected() != 0 ? "yes" : "no");

    // It reopens the device by itself: no new connect is needed.
    bus.replug(device);
    std::printf("  the cable is back\n");
    check("electrode 1 with pattern 1", stimulator.manualStimulus(1, ZConfig::Config1));
    check("read the sequence status", stimulator.readSequenceStatus(&status));
    std::printf("  stimuli delivered so far: %u\n", device->stimulationCount());
}

}  // namespace demo
