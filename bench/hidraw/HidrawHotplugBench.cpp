// Time from a mocked hidraw stimulator's removal to its commands returning
// DeviceNotAttached (-12), and from a new node with the same serial-number
// string to its commands working again: the kernel's events reach the library's
// hot-plug monitor through a real libudev monitor. The mocked kernel's removal
// call itself takes tens of milliseconds after it has sent its events, so the
// commands are sent from a thread of their own, from just before the removal
// (or the new node) on. Goal: at most 100 ms to the refusal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <future>
#include <thread>

#include "BenchSupport.h"
#include "hidraw/MockedHidraw.h"
#include "hidraw/MockedStimulators.h"
#include "zstim/ZStimulator.h"

namespace zstim::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUp = 10s;  // only a broken monitor gets here
// Between two polling commands: short against the figure, long enough not to
// flood the mocking library's one worker thread.
constexpr auto kPollPause = 100us;

// Sends stops until one returns `wanted`; the milliseconds from `since` to that
// answer, or a negative value when none came within kGiveUp.
double firstAnswer(ZStimulator& stimulator, ZResult wanted, Clock::time_point since) {
    while (stimulator.stop() != wanted) {
        if (Clock::now() - since > kGiveUp) {
            return -1.0;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    return millisecondsBetween(since, Clock::now());
}

// Runs change (the removal or the new node) while another thread sends stops
// until one returns `wanted`; returns that thread's time.
template <typename Change>
double timeUntil(ZStimulator& stimulator, ZResult wanted, Change change) {
    const Clock::time_point since = Clock::now();
    auto polling = std::async(std::launch::async, [&stimulator, wanted, since] {
        return firstAnswer(stimulator, wanted, since);
    });
    change();
    return polling.get();
}

void unplugReplugHidraw(benchmark::State& state) {
    test::MockedHidraw bed;  // active() asks for a testbed
    if (!test::MockedHidraw::active()) {
        state.SkipWithError("run this binary under umockdev-wrapper");
        return;
    }
    std::size_t node = bed.addDevice(mockedStimulator("00001"));
    ZStimulator stimulator;
    if (connectTo(stimulator, 1) != Success) {
        state.SkipWithError("the library did not connect to its mocked stimulator");
        return;
    }
    PlugTimes times;
    for (auto _ : state) {
        const double unplugMs =
            timeUntil(stimulator, DeviceNotAttached, [&bed, node] { bed.removeDevice(node); });
        const double replugMs = timeUntil(stimulator, Success, [&bed, &node] {
            node = bed.addDevice(mockedStimulator("00001"));
        });
        if (unplugMs < 0.0 || replugMs < 0.0) {
            state.SkipWithError(unplugMs < 0.0 ? "commands never returned -12 after the removal"
                                               : "commands never worked again after the return");
            return;
        }
        times.add(unplugMs, replugMs);
    }
    times.report(state);
}

BENCHMARK(unplugReplugHidraw)->Name("hotplug/hidraw")->Iterations(20)->UseRealTime();

}  // namespace
}  // namespace zstim::bench
