#pragma once

#include <cstdint>
#include <string>

namespace zstim {

// Readings of a USB device-interface path such as
// \\?\USB#VID_04D8&PID_003F#00123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}.
// The markers "vid_", "pid_" and "#" are found in either case; the numbers are
// read from the path as given.

// The hexadecimal digits after the first "vid_"; 0 without that marker.
std::uint32_t parseVendorId(const std::string& path);

// The hexadecimal digits after the first "pid_"; 0 without that marker.
std::uint32_t parseProductId(const std::string& path);

// The decimal digits after the first "#" that follows the first "pid_", read as
// the device scan reads a serial-number string (saturating at 2147483647), so the
// two agree on every device; 0 when the marker or the "#" is missing.
std::uint32_t parseSerialNumber(const std::string& path);

// Those same decimal digits as a serial-number string; empty when the marker or
// the "#" is missing or no digit follows.
std::wstring serialTextOf(const std::string& path);

}  // namespace zstim
