/*
 * Parses a wide serial-number string by hand, as a saturating signed decimal conversion.
 */
#include "SerialValue.h"

#include <cstdint>
#include <cwctype>

namespace zstim::sim {

std::uint32_t serialValue(const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<std::wint_t>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    // A negative magnitude may reach 2147483648, so "-2147483648" maps exactly to INT32_MIN;
    // clamping inside the loop keeps long digit runs from overflowing.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX};
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - L'0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    // "-1" becomes 0xFFFFFFFF.
    const auto value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return static_cast<std::uint32_t>(value);
}

}  // namespace zstim::sim
