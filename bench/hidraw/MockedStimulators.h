#pragma once

// Stimulators on a mocked hidraw bus: each mocked node answers with the
// virtual stimulator's firmware model, so the library's handshake and commands
// meet the same device over hidapi's real hidraw backend. Needs the process to
// run under umockdev-wrapper.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Firmware.h"
#include "hidraw/MockedHidraw.h"
#include "zstim/sim.h"

namespace zstim::bench {

inline constexpr std::uint16_t kStimulatorVendor = 0x04D8;
inline constexpr std::uint16_t kStimulatorProduct = 0x003F;

// A mocked stimulator with this serial-number string. The model runs on the
// mocking library's single worker thread, so its firmware needs no lock.
inline test::MockedDeviceSetup mockedStimulator(const std::string& serial) {
    sim::StimulatorSetup setup;
    setup.serialString = std::wstring(serial.begin(), serial.end());
    auto firmware = std::make_shared<sim::Firmware>(setup);
    test::DeviceModel model = [firmware](const test::Packet& written) -> std::vector<test::Packet> {
        if (written.empty() || written[0] != 0) {
            return {};  // the device declares no numbered reports
        }
        sim::Payload request{};
        std::copy_n(written.begin() + 1, std::min(written.size() - 1, request.size()),
                    request.begin());
        const sim::Payload answer = firmware->handle(request);
        return {test::Packet(answer.begin(), answer.end())};
    };
    return {kStimulatorVendor, kStimulatorProduct, serial, std::move(model), false};
}

}  // namespace zstim::bench
