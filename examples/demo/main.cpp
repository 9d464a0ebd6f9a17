// A tour of the library on virtual stimulators: find the devices on the bus,
// choose one, connect, show what the device tells about itself, then program
// patterns, stimulate, and pull the stimulator out and plug it back in.
//
// Usage: zstim_demo [device index]

#include <zstim/ZStimulator.h>
#include <zstim/sim.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DemoText.h"
#include "DeviceTour.h"
#include "HotplugTour.h"
#include "StimulationTour.h"

int main(int argc, char** argv) {
    zstim::sim::VirtualBus bus;
    demo::plugDevices(bus);

    ZStimulator stimulator;
    ZVersion libraryVersion{};
    stimulator.libVersion(&libraryVersion);
    std::printf("zstim library version %u.%u, running on virtual stimulators\n",
                libraryVersion.version >> 8, libraryVersion.version & 0xFFu);

    demo::heading("Scan");
    std::vector<std::uint32_t> serials;
    ZStimulator::scanForDevices(serials);
    for (std::size_t i = 0; i < serials.size(); ++i) {
        std::printf("  [%zu] stimulator with serial number %u\n", i, serials[i]);
    }
    const unsigned long index = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
    std::printf("  choosing device %lu\n", index);
    if (!demo::check("setDevice", stimulator.setDevice(static_cast<std::uint32_t>(index))) ||
        !demo::check("connect", stimulator.connect(ZInterfaceType::Usb, nullptr))) {
        return 1;
    }
    const auto device = bus.devices().at(index);

    demo::showIdentity(stimulator);
    demo::showLimits(stimulator);
    demo::changeSoftLimits(stimulator);
    demo::showEeprom(stimulator);
    demo::showWire(*device);

    demo::showPatterns(stimulator);
    demo::mapElectrodes(stimulator);
    demo::stimulate(stimulator, *device);
    demo::playSequence(stimulator, *device);
    demo::armTrigger(stimulator, *device);
    demo::showOutputStage(stimulator);
    demo::testModules(stimulator);
    demo::unplugAndReplug(stimulator, bus, device);

    demo::heading("Disconnect");
    demo::check("disconnect", stimulator.disconnect());
    std::printf("  serial number now %u, locked %s: the defaults are back\n",
                stimulator.getSerialNumber(), stimulator.isDeviceLocked() != 0 ? "yes" : "no");

    demo::surveyOthers(index, serials.size());
    return 0;
}
