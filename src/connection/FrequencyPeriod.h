#pragma once

#include <cstdint>

namespace zstim {

// The device works with periods in microseconds, callers with frequencies in
// hertz. One formula converts both ways: v becomes the whole part of
// (1 / v) x 1,000,000 + 0.5; 0 stays 0. 5000 Hz is 200 us and back; 3 us is 333333 Hz.
inline std::uint32_t convertFrequencyPeriod(std::uint32_t value) {
    if (value == 0) {
        return 0;
    }
    // Truncating after adding one half is the device's own rounding rule.
    const double rounded = (1.0 / value) * 1000000.0 + 0.5;
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace zstim
