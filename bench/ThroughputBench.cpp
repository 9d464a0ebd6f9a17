// Twelve stimulators driven by twelve threads against one driven by one, each
// device answering 2 ms after a request. Nothing on the command path is shared
// between devices, so the twelve should go nearly twelve times as fast. Goal:
// at least 11 times the commands per second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "zstim/ZStimulator.h"
#include "zstim/sim.h"

namespace zstim::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kDevices = 12;
constexpr int kCommandsPerThread = 150;
constexpr auto kAnswerLatency = 2ms;

// Runs kCommandsPerThread stops on each stimulator, each on a thread of its own;
// returns the seconds from the common start to the last one's end, or a negative
// value when a command failed.
double driveInParallel(const std::vector<std::unique_ptr<ZStimulator>>& stimulators) {
    std::latch start(1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(stimulators.size());
    for (const auto& stimulator : stimulators) {
        threads.emplace_back([&start, &failures, &stimulator] {
            start.wait();
            for (int i = 0; i < kCommandsPerThread; ++i) {
                if (stimulator->stop() != Success) {
                    ++failures;
                }
            }
        });
    }
    const Clock::time_point begin = Clock::now();
    start.count_down();
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = millisecondsBetween(begin, Clock::now()) / 1000.0;
    return failures == 0 ? seconds : -1.0;
}

double driveAlone(ZStimulator& stimulator) {
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < kCommandsPerThread; ++i) {
        if (stimulator.stop() != Success) {
            return -1.0;
        }
    }
    return millisecondsBetween(begin, Clock::now()) / 1000.0;
}

void parallelThroughput(benchmark::State& state) {
    sim::VirtualBus bus;
    std::vector<std::shared_ptr<sim::VirtualStimulator>> devices;
    for (int i = 0; i < kDevices; ++i) {
        sim::StimulatorSetup setup;
        setup.serialString = std::to_wstring(i + 1);
        setup.answerLatency = kAnswerLatency;
        devices.push_back(bus.plug(setup));
    }
    std::vector<std::unique_ptr<ZStimulator>> stimulators;
    std::vector<std::uint32_t> serials;
    if (ZStimulator::scanForDevices(serials) != Success || serials.size() != kDevices) {
        state.SkipWithError("the scan did not find the twelve devices");
        return;
    }
    for (int i = 0; i < kDevices; ++i) {
        stimulators.push_back(std::make_unique<ZStimulator>());
        if (stimulators.back()->setDevice(static_cast<std::uint32_t>(i)) != Success ||
            stimulators.back()->connect(Usb, nullptr) != Success) {
            state.SkipWithError("a stimulator did not connect");
            return;
        }
    }

    double aloneSeconds = 0.0;
    double parallelSeconds = 0.0;
    for (auto _ : state) {
        const double alone = driveAlone(*stimulators.front());
        const double parallel = driveInParallel(stimulators);
        if (alone < 0.0 || parallel < 0.0) {
            state.SkipWithError("a command failed");
            return;
        }
        aloneSeconds += alone;
        parallelSeconds += parallel;
        for (const auto& device : devices) {
            device->clearLog();
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double alonePerSecond = iterations * kCommandsPerThread / aloneSeconds;
    const double parallelPerSecond = iterations * kCommandsPerThread * kDevices / parallelSeconds;
    state.counters["one_thread_per_s"] = alonePerSecond;
    state.counters["twelve_threads_per_s"] = parallelPerSecond;
    state.counters["speedup"] = parallelPerSecond / alonePerSecond;
}

BENCHMARK(parallelThroughput)
    ->Name("throughput/12_devices_2ms")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zstim::bench
