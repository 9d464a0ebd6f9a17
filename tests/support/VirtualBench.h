#pragma once

// A virtual bus with stimulators plugged in, and helpers to reach them through
// the public API.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zstim/ZStimulator.h"
#include "zstim/sim.h"

namespace zstim::test {

inline sim::StimulatorSetup setupWithSerial(const std::wstring& serial) {
    sim::StimulatorSetup setup;
    setup.serialString = serial;
    return setup;
}

// Request payload byte k of a logged request buffer (the buffer starts with the report id).
inline std::uint8_t requestByte(const std::vector<std::uint8_t>& buffer, std::size_t k) {
    return buffer.at(k + 1);
}

// The command of a logged request: byte 0, and for the maintenance family byte 1.
inline std::vector<std::uint8_t> commandOf(const std::vector<std::uint8_t>& buffer) {
    if (requestByte(buffer, 0) == 0) {
        return {0, requestByte(buffer, 1)};
    }
    return {requestByte(buffer, 0)};
}

class VirtualBench : public ::testing::Test {
protected:
    // Plugs a device, scans and binds `stimulator` to index 0.
    std::shared_ptr<sim::VirtualStimulator> plugAndSelect(const sim::StimulatorSetup& setup = {}) {
        auto device = bus.plug(setup);
        std::vector<std::uint32_t> serials;
        EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        EXPECT_EQ(stimulator.setDevice(0), ZResult::Success);
        return device;
    }

    // Plugs, selects and connects; the wire log starts empty afterwards.
    std::shared_ptr<sim::VirtualStimulator> plugAndConnect(const sim::StimulatorSetup& setup = {}) {
        auto device = plugAndSelect(setup);
        EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
        device->clearLog();
        return device;
    }

    sim::VirtualBus bus;
    ZStimulator stimulator;
};

}  // namespace zstim::test
