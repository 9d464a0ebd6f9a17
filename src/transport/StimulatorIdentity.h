#pragma once

#include <cstdint>

namespace zstim {

// Every stimulator enumerates with this vendor and product id; the serial-number
// string tells one from another.
inline constexpr std::uint16_t kStimulatorVendorId = 0x04D8;
inline constexpr std::uint16_t kStimulatorProductId = 0x003F;

}  // namespace zstim
