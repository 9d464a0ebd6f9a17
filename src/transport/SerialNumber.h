#pragma once

#include <cstdint>
#include <string>

namespace zstim {

// The decimal reading of a USB serial-number string: leading white space is
// skipped, one optional sign is taken, then digits up to the first other
// character. No digits gives 0; values beyond the signed 32-bit range saturate.
std::int32_t serialStringToNumber(const std::wstring& text);

}  // namespace zstim
