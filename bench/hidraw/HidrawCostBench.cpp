// The library's cost per command over hidapi's real hidraw backend, against raw
// hidapi: one ZStimulator::stop to a mocked hidraw stimulator against
// hid_write + hid_read_timeout of the same report on an identical second node.
// Goal: at most 1.10 times.

#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "hidraw/MockedHidraw.h"
#include "hidraw/MockedStimulators.h"
#include "zstim/ZStimulator.h"

namespace zstim::bench {
namespace {

constexpr int kBatch = 16;

struct CloseHandle {
    void operator()(hid_device* device) const { hid_close(device); }
};
using RawHandle = std::unique_ptr<hid_device, CloseHandle>;

struct FreeList {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};

// Opens the stimulator whose serial-number string is `serial` with hidapi alone.
RawHandle openRaw(const wchar_t* serial) {
    const std::unique_ptr<hid_device_info, FreeList> list(
        hid_enumerate(kStimulatorVendor, kStimulatorProduct));
    for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
        if (info->serial_number != nullptr && std::wcscmp(info->serial_number, serial) == 0) {
            return RawHandle(hid_open_path(info->path));
        }
    }
    return nullptr;
}

bool rawStop(hid_device* device) {
    if (hid_write(device, kRawStopRequest.data(), kRawStopRequest.size()) !=
        static_cast<int>(kRawStopRequest.size())) {
        return false;
    }
    std::array<std::uint8_t, kOutputReportSize> answer{};
    const int received = hid_read_timeout(device, answer.data(), answer.size(), 5000);
    return received == static_cast<int>(kInputReportSize) && answer[0] == kStopCode &&
           answer[1] == 1;
}

void commandCostHidraw(benchmark::State& state) {
    test::MockedHidraw bed;  // active() asks for a testbed
    if (!test::MockedHidraw::active()) {
        state.SkipWithError("run this binary under umockdev-wrapper");
        return;
    }
    bed.addDevice(mockedStimulator("00001"));
    bed.addDevice(mockedStimulator("00002"));
    ZStimulator stimulator;
    if (connectTo(stimulator, 1) != Success) {
        state.SkipWithError("the library did not connect to its mocked stimulator");
        return;
    }
    const RawHandle raw = openRaw(L"00002");
    if (!raw) {
        state.SkipWithError("hidapi did not open the second mocked stimulator");
        return;
    }
    compareWithRaw(
        state, kBatch, [&stimulator] { return stimulator.stop() == Success; },
        [&raw] { return rawStop(raw.get()); }, [] {});
}

BENCHMARK(commandCostHidraw)->Name("command_cost/hidraw")->MinTime(5.0);

}  // namespace
}  // namespace zstim::bench
