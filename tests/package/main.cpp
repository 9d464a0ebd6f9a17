// Links against the installed libraries and scans a virtual bus with one device.
#include <zstim/ZStimulator.h>
#include <zstim/sim.h>

#include <cstdio>
#include <vector>

int main() {
    zstim::sim::VirtualBus bus;
    bus.plug();
    ZStimulator stimulator;
    ZVersion version{};
    std::vector<std::uint32_t> serials;
    if (stimulator.libVersion(&version) != ZResult::Success || version.version != 0x0305 ||
        ZStimulator::scanForDevices(serials) != ZResult::Success || serials.size() != 1 ||
        stimulator.setDevice(0) != ZResult::Success) {
        std::puts("installed package: FAILED");
        return 1;
    }
    std::puts("installed package: found 1 virtual stimulator");
    return 0;
}
