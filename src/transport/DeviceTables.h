#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zstim {

class Interface;

// A process serves at most this many stimulators.
inline constexpr std::size_t kMaxDevices = 12;

// The process-wide tables, indexed by device index. They name interfaces but own
// nothing. The application's threads and the hot-plug thread both touch them, so
// every entry is atomic.
struct DeviceTables {
    std::array<std::atomic<Interface*>, kMaxDevices> interfaceTable{};
    std::array<std::atomic<std::int32_t>, kMaxDevices> deviceSerials{};
    std::array<std::atomic<std::uint32_t>, kMaxDevices> connectedSerials{};
    std::array<std::atomic<std::uint8_t>, kMaxDevices> deviceAttached{};
    std::atomic<std::uint32_t> deviceCount{0};
};

// Constant-initialised, so no thread ever sees it under construction.
inline DeviceTables& deviceTables() {
    static DeviceTables tables;
    return tables;
}

}  // namespace zstim
