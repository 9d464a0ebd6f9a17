// Group stimuli staged over several requests: the begin flag starts a new group,
// pairs accumulate, the play flag delivers the group `times` times, and every
// request is checked against the whole group it would leave.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

using Pairs = std::initializer_list<std::pair<std::uint8_t, std::uint8_t>>;  // channel, pattern

// Lays out command 0x14: the begin flag, the play flag, times as two bytes with the high byte
// first, the pair count, then each channel and pattern. For example, group(0, 1, 3, {{7, 1}})
// gives 14 00 01 00 03 01 07 01.
Bytes group(std::uint8_t begin, std::uint8_t play, std::uint16_t times, Pairs pairs) {
    Bytes request{0x14,
                  begin,
                  play,
                  static_cast<std::uint8_t>(times >> 8),
                  static_cast<std::uint8_t>(times),
                  static_cast<std::uint8_t>(pairs.size())};
    for (const auto& [channel, pattern] : pairs) {
        request.push_back(channel);
        request.push_back(pattern);
    }
    return request;
}

// Channels first to first + count - 1, each with pattern 1.
Bytes staging(std::uint8_t first, std::uint8_t count) {
    // Byte 5 is the pair count, after the command, the two flags and the two times bytes. With
    // play 0 and times 0 the request only fills the stage, so staging(1, 16) stages channels 1 to
    // 16 and delivers nothing.
    Bytes request = group(1, 0, 0, {});
    request[5] = count;
    for (std::uint8_t channel = first; channel < first + count; ++channel) {
        request.push_back(channel);
        request.push_back(1);
    }
    return request;
}

class StagedGroup : public SimBench {};

TEST_F(StagedGroup, PairsAccumulateUntilTheGroupIsDelivered) {
    auto handle = plugAndOpen();  // 16 enabled modules
    // Patterns 1 and 3 must exist before a pair can name them; pattern 3 is dropped later in the
    // script so that a staged pair turns invalid.
    ASSERT_EQ(statusOf(*handle, configureRequest({.id = 1})), 1);
    ASSERT_EQ(statusOf(*handle, configureRequest({.id = 3})), 1);
    // Rows run in order on one device, and each row depends on the stage the earlier rows left.
    // The delivered column is cumulative: three deliveries and then one more read 4, and a begin
    // that plays twice brings it to 6.
    const struct {
        const char* what;
        Bytes request;
        int status;
        std::uint32_t delivered;  // stimulationCount afterwards
    } script[] = {
        {"begin, nothing delivered", group(1, 0, 5, {{5, 1}}), 1, 0},
        {"add a pair", group(0, 0, 5, {{6, 1}}), 1, 0},
        {"a channel staged before", group(0, 0, 0, {{5, 0}}), 19, 0},
        {"add and deliver three times", group(0, 1, 3, {{7, 1}}), 1, 3},
        {"delivery emptied the stage", group(0, 1, 1, {{5, 1}}), 1, 4},
        {"sixteen pairs", staging(1, 16), 1, 4},
        {"a seventeenth", group(0, 0, 0, {{17, 1}}), 6, 4},
        {"begin drops the staged group", group(1, 1, 2, {{1, 1}}), 1, 6},
        {"flag bytes other than 1 count as 0", group(2, 2, 1, {{5, 3}}), 1, 6},
        {"so this adds to the group", group(2, 0, 0, {{5, 1}}), 19, 6},
        {"no delivery count", group(0, 1, 0, {{6, 1}}), 0, 6},
        {"the stage survived the refusals", group(0, 1, 1, {{6, 1}}), 1, 7},
        {"stage a pair of pattern 3", group(1, 0, 0, {{5, 3}}), 1, 7},
        {"drop pattern 3", {0x00, 0xF7, 3}, 1, 7},
        {"the staged pair's pattern is gone", group(0, 1, 1, {{6, 1}}), 21, 7},
        {"fifteen pairs", staging(1, 15), 1, 7},
        {"module 0 off", {0x0F, 0}, 1, 7},
        {"module 1 off", {0x0F, 1}, 1, 7},
        {"sixteen pairs for fourteen modules", group(0, 1, 1, {{16, 1}}), 17, 7},
        {"a group the modules can drive", group(1, 1, 1, {{16, 1}}), 1, 8},
    };
    // The count is checked after refused rows too, which shows that a refusal delivers nothing.
    for (const auto& s : script) {
        EXPECT_EQ(statusOf(*handle, s.request), s.status) << s.what;
        EXPECT_EQ(device->stimulationCount(), s.delivered) << s.what;
    }
}

}  // namespace
}  // namespace zstim::sim::test
