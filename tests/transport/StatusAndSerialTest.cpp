// The device-status mapping and the decimal reading of serial-number strings.

#include <gtest/gtest.h>

#include <limits>

#include "transport/ReportExchange.h"
#include "transport/SerialNumber.h"

namespace zstim {
namespace {

// Pins the named codes and the edges of the table. 0 means failure, 1 success, 2 to 31 are device
// codes, and anything from 32 up, through 255, is UnexpectedStatus.
TEST(MapDeviceStatus, FollowsTheStatusTable) {
    const struct {
        std::uint8_t status;
        ZResult expected;
    } cases[] = {
        {0, ZResult::DeviceFailure},
        {1, ZResult::Success},
        {2, ZResult::DeviceStatus2},
        {3, ZResult::InvalidTriggerType},
        {13, ZResult::DeviceStatus13},
        {19, ZResult::DuplicateElectrode},
        {21, ZResult::ConfigurationNotDefined},
        {30, ZResult::FrequencyTooHigh},
        {31, ZResult::DeviceLocked},
        {32, ZResult::UnexpectedStatus},
        {255, ZResult::UnexpectedStatus},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapDeviceStatus(c.status), c.expected) << "status " << int{c.status};
    }
    // Every status from 2 to 31 is -(100 + status).
    for (int status = 2; status <= 31; ++status) {
        // Compares the enum with plain ints. For example, status 19 gives -119, which is
        // DuplicateElectrode, and 31 gives -131, which is DeviceLocked.
        EXPECT_EQ(mapDeviceStatus(static_cast<std::uint8_t>(status)), -(100 + status));
    }
}

// Leading blanks are skipped and one sign is accepted. Digits are read up to the first other
// character, and the result is clamped to the 32-bit signed range. "12ab34" gives 12, "+-5" gives
// 0 since a second sign is no digit, and "2147483648" clamps to 2147483647.
TEST(SerialStringToNumber, ReadsDecimalLikeTheScanDoes) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const wchar_t* text;
        std::int32_t expected;
    } cases[] = {
        {L"00123", 123},
        {L"123", 123},
        {L"  \t42", 42},
        {L"+7", 7},
        {L"-15", -15},
        {L"12ab34", 12},
        {L"", 0},
        {L"abc", 0},
        {L"-", 0},
        {L"+-5", 0},
        {L"2147483647", kMax},
        {L"2147483648", kMax},
        {L"99999999999999999999", kMax},
        {L"-2147483648", kMin},
        {L"-2147483649", kMin},
    };
    for (const auto& c : cases) {
        // The length of the text is streamed so that a failing case can be told apart, for
        // instance "" from "abc".
        EXPECT_EQ(serialStringToNumber(c.text), c.expected) << std::wstring(c.text).size();
    }
}

}  // namespace
}  // namespace zstim
