// Time from pulling a stimulator out to its commands returning
// DeviceNotAttached (-12), and from plugging it back in to its commands working
// again, on the virtual bus. Its unplug and replug return once the hot-plug
// monitor has handled the event; the clock runs from before the call to the
// first command with the new outcome. Goal: at most 100 ms to the refusal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "BenchSupport.h"
#include "VirtualRig.h"

namespace zstim::bench {
namespace {

using namespace std::chrono_literals;

// A bound that only a broken monitor reaches.
constexpr auto kGiveUp = 10s;

// Sends stops until one returns `wanted`; the milliseconds from `since` to that
// answer, or a negative value when none came within kGiveUp.
double firstAnswer(ZStimulator& stimulator, ZResult wanted, Clock::time_point since) {
    while (stimulator.stop() != wanted) {
        if (Clock::now() - since > kGiveUp) {
            return -1.0;
        }
    }
    return millisecondsBetween(since, Clock::now());
}

void unplugReplugVirtual(benchmark::State& state) {
    VirtualRig rig;
    if (const std::string problem = rig.problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    PlugTimes times;
    for (auto _ : state) {
        const Clock::time_point pulled = Clock::now();
        rig.bus().unplug(rig.libraryDevice());
        const double unplugMs = firstAnswer(rig.stimulator(), DeviceNotAttached, pulled);
        const Clock::time_point plugged = Clock::now();
        rig.bus().replug(rig.libraryDevice());
        const double replugMs = firstAnswer(rig.stimulator(), Success, plugged);
        if (unplugMs < 0.0 || replugMs < 0.0) {
            state.SkipWithError(unplugMs < 0.0 ? "commands never returned -12 after the unplug"
                                               : "commands never worked again after the replug");
            return;
        }
        times.add(unplugMs, replugMs);
        rig.clearLogs();
    }
    times.report(state);
}

BENCHMARK(unplugReplugVirtual)->Name("hotplug/virtual")->Iterations(50)->UseRealTime();

}  // namespace
}  // namespace zstim::bench
