#pragma once

// Talks to virtual stimulators the way the host does: through the process's HID
// access, one 65-byte output report (report id 0, then the payload) and one
// input report back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zstim/hid_access.h"
#include "zstim/sim.h"

namespace zstim::sim::test {

using Bytes = std::vector<std::uint8_t>;

// The output report for a payload: report id 0, the payload, zeros up to 65 bytes.
inline Bytes outputReport(const Bytes& payload) {
    Bytes buffer(65, 0);
    std::copy(payload.begin(), payload.end(), buffer.begin() + 1);
    return buffer;
}

// Writes one request and returns what one read of its answer delivered (empty
// when the read delivered nothing or failed).
inline Bytes transact(HidDevice& handle, const Bytes& payload, int timeoutMs = 2000) {
    const Bytes request = outputReport(payload);
    EXPECT_EQ(handle.write(request.data(), request.size()), 65);
    Bytes answer(80, 0);
    const int received = handle.read(answer.data(), answer.size(), timeoutMs);
    answer.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    return answer;
}

// The status byte of the answer to one request.
inline int statusOf(HidDevice& handle, const Bytes& payload) {
    const Bytes answer = transact(handle, payload);
    return answer.size() >= 2 ? answer[1] : -1;
}

inline std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
           (std::uint32_t{bytes.at(at + 2)} << 8) | std::uint32_t{bytes.at(at + 3)};
}

inline std::uint16_t be16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes.at(at) << 8) | bytes.at(at + 1));
}

// The fields of a configure-pattern request (command 16), in device units.
struct PatternFields {
    std::uint8_t id = 1;
    std::uint8_t pulses = 2;
    std::uint8_t waveform = 1;
    std::uint8_t amplitude1 = 100;
    std::uint8_t amplitude2 = 50;
    std::uint16_t width1 = 100;
    std::uint16_t width2 = 200;
    std::uint16_t gap = 500;
    std::uint16_t interphase = 60;
};

inline Bytes configureRequest(const PatternFields& p) {
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
    return {0x10,         p.id,         p.pulses,         p.waveform,      p.amplitude1,
            p.amplitude2, hi(p.width1), lo(p.width1),     hi(p.width2),    lo(p.width2),
            hi(p.gap),    lo(p.gap),    hi(p.interphase), lo(p.interphase)};
}

// A bus with helpers to plug a device and open it through the HID seam.
class SimBench : public ::testing::Test {
protected:
    std::unique_ptr<HidDevice> open(const std::shared_ptr<VirtualStimulator>& target) {
        return currentHidAccess()->open(target->path());
    }

    // Plugs a device and opens a handle on it.
    std::unique_ptr<HidDevice> plugAndOpen(const StimulatorSetup& setup = {}) {
        device = bus.plug(setup);
        auto handle = open(device);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    VirtualBus bus;
    std::shared_ptr<VirtualStimulator> device;
};

}  // namespace zstim::sim::test
