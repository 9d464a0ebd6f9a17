/*
 * Reads USB serial-number strings as signed 32-bit numbers, the form devices are compared by, and
 * tells whether an enumerated entry carries such a string at all.
 */
#include "transport/SerialNumber.h"

#include <cwctype>
#include <limits>

#include "zstim/hid_access.h"

namespace zstim {

std::int32_t serialStringToNumber(const std::wstring& text) {
    std::size_t position = 0;
    while (position < text.size() && std::iswspace(static_cast<std::wint_t>(text[position])) != 0) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == L'+' || text[position] == L'-')) {
        negative = text[position] == L'-';
        ++position;
    }
    // Accumulate in 64 bits and saturate as soon as the 32-bit range is left.
    constexpr std::int64_t limitPositive = std::numeric_limits<std::int32_t>::max();
    // The negative limit is 2147483648, one above the positive limit, so "-2147483648" reads
    // exactly rather than saturating at -2147483647.
    constexpr std::int64_t limitNegative =
        -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
    const std::int64_t limit = negative ? limitNegative : limitPositive;
    std::int64_t magnitude = 0;
    for (; position < text.size() && text[position] >= L'0' && text[position] <= L'9'; ++position) {
        magnitude = magnitude * 10 + (text[position] - L'0');
        // Clamping on every digit keeps magnitude at most limit, so the next step peaks near
        // 21474836489 and never overflows 64 bits.
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool hasSerialNumberString(const HidDeviceEntry& entry) {
    return entry.hasSerialNumber && !entry.serialNumber.empty();
}

}  // namespace zstim
