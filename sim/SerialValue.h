#pragma once

#include <cstdint>
#include <string>

namespace zstim::sim {

// The number a serial-number string stands for: leading white space skipped, one
// optional sign, then decimal digits up to the first other character. No digits
// give 0; values beyond the signed 32-bit range saturate. Negative values keep
// their two's-complement bits.
std::uint32_t serialValue(const std::wstring& text);

}  // namespace zstim::sim
