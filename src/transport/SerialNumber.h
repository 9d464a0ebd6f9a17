#pragma once

#include <cstdint>
#include <string>

namespace zstim {

struct HidDeviceEntry;

// The decimal reading of a USB serial-number string: leading white space is
// skipped, one optional sign is taken, then digits up to the first other
// character. No digits gives 0; values beyond the signed 32-bit range saturate.
std::int32_t serialStringToNumber(const std::wstring& text);

// Whether an enumerated device has a serial-number string that can tell it from
// its siblings. hidapi's hidraw backend reports a device without one as an empty
// string, so an empty string counts as none.
bool hasSerialNumberString(const HidDeviceEntry& entry);

}  // namespace zstim
