// Heap allocations per command made by the library itself. Goal: none.
//
// Counted two ways, each on ZStimulator::stop to a virtual stimulator:
// - inside: only this thread's allocations while the library's own code runs;
//   a seam in front of the virtual bus stops the count while the device model
//   handles the report (the model logs every report, which allocates);
// - difference: every allocation of the library's command, model included,
//   minus every allocation of a raw exchange with an identical device.
// The unit test AllocationFreeCommandTest keeps the first at 0. The counting
// operator new serves every figure of this program; it forwards to the usual
// one, and both sides of a comparison pay for it alike.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "VirtualRig.h"
#include "transport/CountingNew.h"
#include "transport/UncountedSeam.h"

namespace zstim::bench {
namespace {

constexpr std::int64_t kLogClearing = 4096;  // commands between two clearings of the logs

// Counts the allocations of what runs in `work`.
template <typename Work>
std::uint64_t allocationsOf(Work work, bool& succeeded) {
    const test::CountedAllocations counted;
    succeeded = work();
    return counted.count();
}

void allocationsInside(benchmark::State& state) {
    VirtualRig rig([](std::shared_ptr<HidAccess> bus) {
        return std::make_shared<test::UncountedAccess>(std::move(bus));
    });
    if (const std::string problem = rig.problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    std::uint64_t allocations = 0;
    std::int64_t commands = 0;
    for (auto _ : state) {
        bool succeeded = false;
        allocations += allocationsOf([&rig] { return rig.libraryStop(); }, succeeded);
        if (!succeeded) {
            state.SkipWithError("a library command failed");
            return;
        }
        if (++commands % kLogClearing == 0) {
            rig.clearLogs();
        }
    }
    state.counters["allocations_per_command"] =
        static_cast<double>(allocations) / static_cast<double>(commands);
}

void allocationsDifference(benchmark::State& state) {
    VirtualRig rig;
    if (const std::string problem = rig.problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // The model's logs grow in steps; one round first gives both devices' logs
    // the room they keep from then on, so the model allocates alike for both.
    for (std::int64_t i = 0; i < kLogClearing; ++i) {
        if (!rig.libraryStop() || !rig.rawStop()) {
            state.SkipWithError("a command failed");
            return;
        }
    }
    rig.clearLogs();
    std::uint64_t library = 0;
    std::uint64_t raw = 0;
    std::int64_t commands = 0;
    for (auto _ : state) {
        bool librarySucceeded = false;
        bool rawSucceeded = false;
        library += allocationsOf([&rig] { return rig.libraryStop(); }, librarySucceeded);
        raw += allocationsOf([&rig] { return rig.rawStop(); }, rawSucceeded);
        if (!librarySucceeded || !rawSucceeded) {
            state.SkipWithError("a command failed");
            return;
        }
        if (++commands % kLogClearing == 0) {
            rig.clearLogs();
        }
    }
    const auto perCommand = [commands](std::uint64_t count) {
        return static_cast<double>(count) / static_cast<double>(commands);
    };
    state.counters["allocations_per_command"] = perCommand(library) - perCommand(raw);
    state.counters["model_allocations_per_exchange"] = perCommand(raw);
}

BENCHMARK(allocationsInside)->Name("allocations/inside_library");
BENCHMARK(allocationsDifference)->Name("allocations/library_minus_raw");

}  // namespace
}  // namespace zstim::bench
