#include "transport/DevicePath.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "transport/SerialNumber.h"

namespace zstim {

namespace {

std::string lowerCaseCopy(const std::string& path) {
    std::string lower = path;
    std::ranges::transform(lower, lower.begin(), [](char c) {
        // ASCII-only lowering keeps the length, so a position found in the lowered copy indexes
        // the same character of the original.
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The leading hexadecimal digits of path from position on, saturating at the
// largest 32-bit value as the C library's unsigned conversion does.
std::uint32_t readHex(const std::string& path, std::size_t position) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (; position < path.size(); ++position) {
        const int digit = hexDigitValue(path[position]);
        if (digit < 0) {
            break;
        }
        // Before each step value is at most the limit, so value * 16 cannot overflow 64 bits. Nine
        // F digits therefore end capped at 0xFFFFFFFF.
        value = std::min(value * 16 + static_cast<std::uint64_t>(digit), limit);
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t hexAfterMarker(const std::string& path, std::string_view marker) {
    const std::size_t position = lowerCaseCopy(path).find(marker);
    return position == std::string::npos ? 0 : readHex(path, position + marker.size());
}

}  // namespace

std::uint32_t parseVendorId(const std::string& path) { return hexAfterMarker(path, "vid_"); }

std::uint32_t parseProductId(const std::string& path) { return hexAfterMarker(path, "pid_"); }

std::uint32_t parseSerialNumber(const std::string& path) {
    // Digits only, so the reading is never negative.
    return static_cast<std::uint32_t>(serialStringToNumber(serialTextOf(path)));
}

std::wstring serialTextOf(const std::string& path) {
    const std::string lower = lowerCaseCopy(path);
    const std::size_t product = lower.find("pid_");
    if (product == std::string::npos) {
        return {};
    }
    const std::size_t hash = lower.find('#', product);
    if (hash == std::string::npos) {
        return {};
    }
    std::wstring digits;
    // Digits stop at the first non-digit, so "pid_1234#0042&x" gives "0042", with its leading
    // zeros kept in the text.
    for (std::size_t position = hash + 1;
         position < path.size() && path[position] >= '0' && path[position] <= '9'; ++position) {
        digits.push_back(static_cast<wchar_t>(path[position]));
    }
    return digits;
}

}  // namespace zstim
