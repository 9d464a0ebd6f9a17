// The connect handshake: exactly 8 exchanges (device information, soft limits,
// hardware values, five EEPROM blocks), counted from the virtual stimulator's
// wire log on every connect, and the time a connect takes.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "VirtualRig.h"

namespace zstim::bench {
namespace {

// Request bytes 0 and 1 of each handshake step, in order (byte 1 only tells the
// maintenance family apart).
constexpr std::array<std::array<std::uint8_t, 2>, 8> kHandshake{{
    {0x0D, 0x00},  // device information
    {0x13, 0x00},  // soft limits
    {0x00, 0xF8},  // hardware values
    {0x00, 0xF1},  // EEPROM blocks 1 to 5
    {0x00, 0xF2},
    {0x00, 0xF3},
    {0x00, 0xF4},
    {0x00, 0xF5},
}};

// Empty when the requests are the handshake, else what differs.
std::string handshakeProblem(const std::vector<std::vector<std::uint8_t>>& requests) {
    if (requests.size() != kHandshake.size()) {
        return "connect sent " + std::to_string(requests.size()) + " requests, not 8";
    }
    for (std::size_t step = 0; step < kHandshake.size(); ++step) {
        const std::vector<std::uint8_t>& request = requests[step];  // report id first
        const bool maintenance = kHandshake[step][0] == 0x00;
        if (request.size() < 3 || request[1] != kHandshake[step][0] ||
            (maintenance && request[2] != kHandshake[step][1])) {
            return "handshake step " + std::to_string(step + 1) + " sent another command";
        }
    }
    return {};
}

void connectHandshake(benchmark::State& state) {
    VirtualRig rig;
    if (const std::string problem = rig.problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    ZStimulator& stimulator = rig.stimulator();
    std::size_t exchanges = 0;
    double connectMs = 0.0;
    std::int64_t connects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stimulator.disconnect();
        rig.clearLogs();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        const ZResult result = stimulator.connect(Usb, nullptr);
        connectMs += millisecondsBetween(start, Clock::now());
        if (result != Success) {
            state.SkipWithError("connect failed");
            return;
        }

        state.PauseTiming();
        const auto requests = rig.libraryDevice()->requests();
        if (const std::string problem = handshakeProblem(requests); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
        exchanges += requests.size();
        ++connects;
        state.ResumeTiming();
    }
    state.counters["exchanges"] = static_cast<double>(exchanges) / static_cast<double>(connects);
    state.counters["connect_us"] = 1000.0 * connectMs / static_cast<double>(connects);
}

BENCHMARK(connectHandshake)->Name("connect/handshake");

}  // namespace
}  // namespace zstim::bench
