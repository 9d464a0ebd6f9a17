// Vendor id, product id and serial number read from USB device-interface paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "transport/DevicePath.h"

namespace zstim {
namespace {

TEST(DevicePath, ReadsVendorProductAndSerial) {
    const struct {
        const char* path;
        std::uint32_t vendorId;
        std::uint32_t productId;
        std::uint32_t serial;
        const wchar_t* serialText;
    } cases[] = {
        // As the system names a stimulator, and the same in lower and mixed case.
        {R"(\\?\USB#VID_04D8&PID_003F#00123#{a5dcbf10-6530-11d2-901f-00c04fb951ed})", 0x04D8,
         0x003F, 123, L"00123"},
        {R"(\\?\usb#vid_04d8&pid_003f#4567#{a5dcbf10-6530-11d2-901f-00c04fb951ed})", 0x04D8, 0x003F,
         4567, L"4567"},
        {R"(\\?\Usb#Vid_aBcD&Pid_12eF#9#{x})", 0xABCD, 0x12EF, 9, L"9"},
        // Leading zeros.
        {R"(\\?\USB#VID_04D8&PID_003F#0000042#{x})", 0x04D8, 0x003F, 42, L"0000042"},
        // Serial numbers at and beyond the signed 32-bit range saturate.
        {R"(\\?\USB#VID_04D8&PID_003F#2147483647#{x})", 0x04D8, 0x003F, 2147483647, L"2147483647"},
        {R"(\\?\USB#VID_04D8&PID_003F#3000000000#{x})", 0x04D8, 0x003F, 2147483647, L"3000000000"},
        // A vendor id too long for 32 bits saturates too.
        {R"(\\?\USB#VID_123456789&PID_003F#5#{x})", 0xFFFFFFFF, 0x003F, 5, L"5"},
        // Missing markers give 0; without "pid_" there is no serial either.
        {R"(\\?\USB#PID_003F#77#{x})", 0, 0x003F, 77, L"77"},
        {R"(\\?\USB#VID_04D8#77#{x})", 0x04D8, 0, 0, L""},
        {"", 0, 0, 0, L""},
        // Only a "#" after "pid_" starts the serial number.
        {R"(USB#VID_04D8&PID_003F)", 0x04D8, 0x003F, 0, L""},
        {R"(USB\VID_04D8&PID_003F\123)", 0x04D8, 0x003F, 0, L""},
        // The digits end at the first other character; none gives 0.
        {R"(\\?\USB#VID_04D8&PID_003F#12AB#{x})", 0x04D8, 0x003F, 12, L"12"},
        {R"(\\?\USB#VID_04D8&PID_003F#AB12#{x})", 0x04D8, 0x003F, 0, L""},
        // The first of each marker counts.
        {R"(\\?\USB#VID_0001&PID_0002#3#VID_0004&PID_0005#6)", 1, 2, 3, L"3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parseVendorId(c.path), c.vendorId);
        EXPECT_EQ(parseProductId(c.path), c.productId);
        EXPECT_EQ(parseSerialNumber(c.path), c.serial);
        EXPECT_EQ(serialTextOf(c.path), std::wstring(c.serialText));
    }
}

}  // namespace
}  // namespace zstim
