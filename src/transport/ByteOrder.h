#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zstim {

// One 64-byte command or response payload (the report id is not part of it).
using Report = std::array<std::uint8_t, 64>;

// Multi-byte values travel most significant byte first.
inline void putBig16(Report& report, std::size_t offset, std::uint16_t value) {
    report[offset] = static_cast<std::uint8_t>(value >> 8);
    report[offset + 1] = static_cast<std::uint8_t>(value);
}

inline void putBig32(Report& report, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        report[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

inline std::uint16_t getBig16(const Report& report, std::size_t offset) {
    return static_cast<std::uint16_t>((report[offset] << 8) | report[offset + 1]);
}

inline std::uint32_t getBig32(const Report& report, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | report[offset + i];
    }
    return value;
}

}  // namespace zstim
