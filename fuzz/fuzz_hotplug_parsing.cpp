// The readers of what the hot-plug monitor is told: USB device-interface paths,
// udev's HID_ID and HID_UNIQ properties, and serial-number strings. Each is
// compared with an independent reading of the same text.
//
// Input: byte 0 picks the split of the rest between the HID_ID and HID_UNIQ
// properties; the whole rest is also read as a device path and, in two ways, as
// a wide serial-number string.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "ByteReader.h"
#include "FuzzCheck.h"
#include "transport/DevicePath.h"
#include "transport/SerialNumber.h"
#include "transport/UdevEventSource.h"

namespace zstim::fuzz {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where marker (lower case) first occurs in text, in either case.
std::size_t findAnyCase(std::string_view text, std::string_view marker, std::size_t from = 0) {
    for (std::size_t at = from; at + marker.size() <= text.size(); ++at) {
        bool found = true;
        for (std::size_t i = 0; i < marker.size() && found; ++i) {
            found = lower(text[at + i]) == marker[i];
        }
        if (found) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The hexadecimal number at the start of text, saturated to 32 bits; 0 without one.
std::uint32_t leadingHex(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return error == std::errc{} ? value : 0;
}

std::uint32_t hexAfter(std::string_view path, std::string_view marker) {
    const std::size_t at = findAnyCase(path, marker);
    return at == std::string_view::npos ? 0 : leadingHex(path.substr(at + marker.size()));
}

// The C library's reading of a serial-number string, clamped to 32 bits.
std::int32_t libraryReading(const std::wstring& text) {
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

void checkSerialReading(const std::wstring& text) {
    // wcstol stops at the first L'\0'; so does the digit scan, but the
    // white-space skip must not run past one either.
    check(serialStringToNumber(text) == libraryReading(text),
          "a serial-number string reads as the C library reads it");
}

void checkDevicePath(const std::string& path) {
    check(parseVendorId(path) == hexAfter(path, "vid_"), "vendor id after vid_");
    check(parseProductId(path) == hexAfter(path, "pid_"), "product id after pid_");

    const std::wstring serialText = serialTextOf(path);
    std::wstring expected;
    if (const std::size_t product = findAnyCase(path, "pid_"); product != std::string::npos) {
        if (const std::size_t hash = path.find('#', product); hash != std::string::npos) {
            for (std::size_t at = hash + 1; at < path.size() && path[at] >= '0' && path[at] <= '9';
                 ++at) {
                expected.push_back(static_cast<wchar_t>(path[at]));
            }
        }
    }
    check(serialText == expected, "the serial text is the digits after the # past pid_");
    check(parseSerialNumber(path) == static_cast<std::uint32_t>(serialStringToNumber(serialText)),
          "a path's serial number is the scan's reading of its serial text");
    check(parseSerialNumber(path) <= 2147483647U, "a path's serial number is never negative");
    checkSerialReading(serialText);
}

// HID_ID is "bus:vendor:product", each field nothing but hexadecimal digits.
std::optional<std::array<std::uint32_t, 3>> hidIdFields(std::string_view hidId) {
    std::array<std::uint32_t, 3> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t colon = i + 1 < fields.size() ? hidId.find(':') : hidId.size();
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        const std::string_view field = hidId.substr(0, colon);
        for (const char c : field) {
            const char l = lower(c);
            if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) {
                return std::nullopt;
            }
        }
        const auto [end, error] =
            std::from_chars(field.data(), field.data() + field.size(), fields[i], 16);
        (void)end;
        if (error != std::errc{}) {
            return std::nullopt;
        }
        hidId.remove_prefix(i + 1 < fields.size() ? colon + 1 : colon);
    }
    return fields;
}

void checkUdevProperties(std::string_view hidId, std::string_view hidUniq) {
    for (const auto kind : {HidDeviceEvent::Kind::Arrival, HidDeviceEvent::Kind::Removal}) {
        const std::optional<HidDeviceEvent> event = hidDeviceEvent(kind, hidId, hidUniq);
        const auto fields = hidIdFields(hidId);
        const bool expected =
            !hidUniq.empty() && fields && (*fields)[1] <= 0xFFFF && (*fields)[2] <= 0xFFFF;
        check(event.has_value() == expected,
              "an event exactly for a serial string and a well-formed HID_ID");
        if (!event) {
            continue;
        }
        check(event->kind == kind, "the event keeps its kind");
        check(event->vendorId == (*fields)[1] && event->productId == (*fields)[2],
              "the event carries HID_ID's vendor and product");
        check(event->serialNumber.size() == hidUniq.size(), "one character per HID_UNIQ byte");
        for (std::size_t i = 0; i < hidUniq.size(); ++i) {
            check(event->serialNumber[i] ==
                      static_cast<wchar_t>(static_cast<unsigned char>(hidUniq[i])),
                  "each HID_UNIQ byte becomes the same character");
        }
    }
}

}  // namespace
}  // namespace zstim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zstim::fuzz;
    ByteReader input(std::span(data, size));
    const std::size_t split = input.byte();
    const std::string text = input.rest();

    checkDevicePath(text);

    const std::string_view whole(text);
    const std::size_t idLength = split < whole.size() ? split : whole.size();
    checkUdevProperties(whole.substr(0, idLength), whole.substr(idLength));

    // A serial-number string as enumeration hands it over: one character per
    // byte, and one per four bytes for characters beyond Latin-1.
    std::wstring narrow;
    for (const char c : text) {
        narrow.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    checkSerialReading(narrow);
    std::wstring wide;
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            code = (code << 8) | static_cast<unsigned char>(text[at + i]);
        }
        wide.push_back(static_cast<wchar_t>(code));
    }
    checkSerialReading(wide);
    return 0;
}
