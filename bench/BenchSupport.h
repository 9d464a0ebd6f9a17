#pragma once

// What the benchmarks share: connecting a stimulator by its serial number, the
// request the cost figures send, and timing two ways of doing one thing side by
// side in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "zstim/ZStimulator.h"

namespace zstim::bench {

using Clock = std::chrono::steady_clock;

// The command the cost figures send: stop, one exchange that changes nothing on
// an idle device. The raw exchanges send the same 65 bytes.
inline constexpr std::uint8_t kStopCode = 0x0A;
inline constexpr std::size_t kOutputReportSize = 65;  // report id, then 64 bytes
inline constexpr std::size_t kInputReportSize = 64;
inline constexpr std::array<std::uint8_t, kOutputReportSize> kRawStopRequest = [] {
    std::array<std::uint8_t, kOutputReportSize> request{};
    request[1] = kStopCode;
    return request;
}();

// Scans and connects stimulator to the device whose serial number is `serial`.
inline ZResult connectTo(ZStimulator& stimulator, std::uint32_t serial) {
    std::vector<std::uint32_t> serials;
    if (const ZResult scanned = ZStimulator::scanForDevices(serials); scanned != Success) {
        return scanned;
    }
    const auto found = std::find(serials.begin(), serials.end(), serial);
    if (found == serials.end()) {
        return DeviceNotFound;
    }
    if (const ZResult selected =
            stimulator.setDevice(static_cast<std::uint32_t>(found - serials.begin()));
        selected != Success) {
        return selected;
    }
    return stimulator.connect(Usb, nullptr);
}

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Times the library's command against a raw exchange in alternating batches of
// `batch` commands, each arm first in every other round, so both see the same
// machine. Each arm returns false when a command fails. Between rounds, untimed,
// `tidy` runs (to keep the devices' logs short). Reports the mean cost of each
// in microseconds, the ratio of the totals, and the median of the rounds' ratios,
// which a stall of the machine in one batch does not move, and the library's
// own cost per command in nanoseconds.
template <typename Library, typename Raw, typename Tidy>
void compareWithRaw(benchmark::State& state, int batch, Library library, Raw raw, Tidy tidy) {
    double libraryTotal = 0.0;
    double rawTotal = 0.0;
    std::vector<double> roundRatios;
    std::int64_t commands = 0;
    const auto timeBatch = [&](auto& arm, double& total) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            if (!arm()) {
                return -1.0;
            }
        }
        const double spent = millisecondsBetween(start, Clock::now());
        total += spent;
        return spent;
    };
    bool libraryFirst = true;
    for (auto _ : state) {
        double libraryTime = 0.0;
        double rawTime = 0.0;
        if (libraryFirst) {
            libraryTime = timeBatch(library, libraryTotal);
            rawTime = timeBatch(raw, rawTotal);
        } else {
            rawTime = timeBatch(raw, rawTotal);
            libraryTime = timeBatch(library, libraryTotal);
        }
        if (libraryTime < 0.0 || rawTime < 0.0) {
            state.SkipWithError(libraryTime < 0.0 ? "a library command failed"
                                                  : "a raw exchange failed");
            return;
        }
        libraryFirst = !libraryFirst;
        roundRatios.push_back(libraryTime / rawTime);
        commands += batch;
        state.PauseTiming();
        tidy();
        state.ResumeTiming();
    }
    if (commands == 0 || rawTotal <= 0.0) {
        return;
    }
    const double perCommand = 1000.0 / static_cast<double>(commands);  // ms total -> us each
    state.counters["library_us"] = libraryTotal * perCommand;
    state.counters["raw_us"] = rawTotal * perCommand;
    state.counters["overhead_ns"] = (libraryTotal - rawTotal) * perCommand * 1000.0;
    state.counters["ratio"] = libraryTotal / rawTotal;
    state.counters["ratio_median"] = median(roundRatios);
    state.counters["commands"] = static_cast<double>(commands);
}

// The times from unplugging to the first refused command and from replugging to
// the first working one, over a benchmark's rounds.
class PlugTimes {
public:
    void add(double unplugMs, double replugMs) {
        unplugTotal_ += unplugMs;
        unplugWorst_ = std::max(unplugWorst_, unplugMs);
        replugTotal_ += replugMs;
        replugWorst_ = std::max(replugWorst_, replugMs);
    }

    void report(benchmark::State& state) const {
        const auto rounds = static_cast<double>(state.iterations());
        state.counters["unplug_ms"] = unplugTotal_ / rounds;
        state.counters["unplug_worst_ms"] = unplugWorst_;
        state.counters["replug_ms"] = replugTotal_ / rounds;
        state.counters["replug_worst_ms"] = replugWorst_;
    }

private:
    double unplugTotal_ = 0.0;
    double unplugWorst_ = 0.0;
    double replugTotal_ = 0.0;
    double replugWorst_ = 0.0;
};

}  // namespace zstim::bench
