// The library's cost per command against a raw exchange through the same HID
// seam: one ZStimulator::stop on one virtual stimulator against one report
// written and one read on an identical second one. Goal: at most 1.10 times.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "VirtualRig.h"

namespace zstim::bench {
namespace {

constexpr int kBatch = 256;

void commandCostVirtual(benchmark::State& state) {
    VirtualRig rig;
    if (const std::string problem = rig.problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    compareWithRaw(
        state, kBatch, [&rig] { return rig.libraryStop(); }, [&rig] { return rig.rawStop(); },
        [&rig] { rig.clearLogs(); });
}

BENCHMARK(commandCostVirtual)->Name("command_cost/virtual")->MinTime(2.0);

}  // namespace
}  // namespace zstim::bench
