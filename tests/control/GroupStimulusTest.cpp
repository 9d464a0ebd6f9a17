// groupStimulus: the checks before the pairs, the pair-by-pair checks, and the
// rewrite of the caller's electrodes into channels as the pairs pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/ControlBench.h"

namespace zstim::test {
namespace {

std::vector<std::uint8_t> electrodesOf(const ZGroupStimulus& group, std::size_t count) {
    // Copies the first count electrode slots, so a record can be compared before and after a call.
    return {group.electrode, group.electrode + count};
}

class GroupStimulus : public ControlBench {};

TEST_F(GroupStimulus, CountIsCheckedBeforeAnyPairAndLeavesTheRecord) {
    // Only four modules are enabled, so a count of 5 fails the enabled-module check while a count
    // of 4 succeeds.
    auto device = connectMapped(withEnabledModules(4));
    const ZGroupStimulus original = makeGroup({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1});
    // The null record is refused before the count is checked, even though the count of 0 here
    // would fail as well.
    EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, 0, nullptr), ZResult::NullPointer);
    const struct {
        std::uint8_t count;
        ZResult expected;
    } cases[] = {
        {0, ZResult::InvalidGroupCount},
        {17, ZResult::InvalidGroupCount},
        {5, ZResult::TooFewEnabledModules},
    };
    for (const auto& c : cases) {
        ZGroupStimulus group = original;
        EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, c.count, &group), c.expected) << int{c.count};
        // All 16 slots are compared, which shows that none of the refused calls rewrote any pair.
        EXPECT_EQ(electrodesOf(group, 16), electrodesOf(original, 16)) << int{c.count};
    }
    EXPECT_TRUE(device->requests().empty());

    ZGroupStimulus four = original;
    // The pattern is defined only after the empty-log check, because defining it sends a request.
    definePattern(ZConfig::Config1);
    EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, 4, &four), ZResult::Success);
}

// Pairs before the failing one hold channels, the failing pair and later ones
// keep their electrode numbers; a pair naming an electrode without a map entry
// keeps its number and refuses the group only once every pair passed.
TEST_F(GroupStimulus, PairsAreCheckedAndRewrittenOneByOne) {
    auto device = connectMapped();
    // Each pair is checked for range, then pattern, then against the pairs after it. In the
    // "duplicate at pair 1" case, 5 passes and becomes 92, then 7 meets the later 7, so 9 and both
    // 7s keep their numbers. In "pattern before duplicate", pattern 16 is refused before the
    // repeated 5 is ever compared.
    const struct {
        std::string name;
        std::vector<std::uint8_t> electrodes;
        std::vector<std::uint8_t> patterns;
        ZResult expected;
        std::vector<std::uint8_t> after;
    } cases[] = {
        {"duplicate at pair 0", {5, 7, 5}, {1, 1, 1}, ZResult::DuplicateElectrode, {5, 7, 5}},
        {"range at pair 2", {5, 7, 200}, {1, 1, 1}, ZResult::InvalidElectrode, {92, 90, 200}},
        {"electrode 0", {5, 0}, {1, 1}, ZResult::InvalidElectrode, {92, 0}},
        {"electrode 101", {101, 5}, {1, 1}, ZResult::InvalidElectrode, {101, 5}},
        {"pattern 16 at pair 1", {5, 7, 9}, {1, 16, 1}, ZResult::InvalidConfiguration, {92, 7, 9}},
        {"range before pattern", {200}, {16}, ZResult::InvalidElectrode, {200}},
        {"pattern before duplicate", {5, 5}, {16, 1}, ZResult::InvalidConfiguration, {5, 5}},
        {"duplicate at pair 1",
         {5, 7, 9, 7},
         {1, 1, 1, 1},
         ZResult::DuplicateElectrode,
         {92, 7, 9, 7}},
        {"unmapped electrode", {5, 98, 7}, {1, 1, 1}, ZResult::InvalidElectrode, {92, 98, 90}},
        {"unmapped, then a failing pair",
         {98, 7, 9},
         {1, 1, 16},
         ZResult::InvalidConfiguration,
         {98, 90, 9}},
        {"unmapped duplicate", {100, 100}, {1, 1}, ZResult::DuplicateElectrode, {100, 100}},
    };
    for (const auto& c : cases) {
        ZGroupStimulus group{};
        std::copy(c.electrodes.begin(), c.electrodes.end(), group.electrode);
        std::copy(c.patterns.begin(), c.patterns.end(), group.pattern);
        const auto count = static_cast<std::uint8_t>(c.electrodes.size());
        // The timing arguments stay fixed. Every case fails before any request is sent, so no
        // pattern has to be defined.
        EXPECT_EQ(stimulator.groupStimulus(1, 1, 1, count, &group), c.expected) << c.name;
        EXPECT_EQ(electrodesOf(group, count), c.after) << c.name;
        // Patterns are never rewritten, whatever the outcome.
        EXPECT_EQ(std::vector<std::uint8_t>(group.pattern, group.pattern + count), c.patterns)
            << c.name;
    }
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(GroupStimulus, SentGroupHoldsChannelsWhateverTheDeviceAnswers) {
    auto device = connectMapped();
    definePattern(ZConfig::Config1);
    ZGroupStimulus group = makeGroup({5, 7, 96}, {1, 0, 1});
    // On success, the caller's record holds the channels 92, 90 and 1 that went out.
    EXPECT_EQ(stimulator.groupStimulus(1, 1, 3, 3, &group), ZResult::Success);
    EXPECT_EQ(electrodesOf(group, 3), (std::vector<std::uint8_t>{92, 90, 1}));
    EXPECT_EQ(device->stimulationCount(), 3u);  // delivered `times` 3 over

    // A forced status 19 on the group command comes back as DuplicateElectrode, yet the record
    // still holds channels 87 and 86: the rewrite is not undone when the device refuses.
    device->injectFault(forcedStatus(20, 19));
    ZGroupStimulus refused = makeGroup({10, 11}, {1, 1});
    EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, 2, &refused), ZResult::DuplicateElectrode);
    EXPECT_EQ(electrodesOf(refused, 2), (std::vector<std::uint8_t>{87, 86}));
}

// The duplicate test compares electrode numbers: two electrodes that share a
// channel pass it and the channel goes out twice.
TEST_F(GroupStimulus, ElectrodesSharingAChannelPass) {
    auto device = plugAndConnect();
    ZElectrodeChannelMap map = reversedMap();
    // Electrodes 3 and 4 now both map to channel 0, while their electrode numbers still differ.
    map.bank1[2] = 0;  // electrode 3
    map.bank1[3] = 0;  // electrode 4
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&map), ZResult::Success);
    definePattern(ZConfig::Config1);
    ZGroupStimulus group = makeGroup({3, 4}, {1, 1});
    EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, 2, &group), ZResult::Success);
    const auto requests = device->requests();
    ASSERT_FALSE(requests.empty());
    // The expected bytes are flags 0, times 0 and count 2, then channel 0 with pattern 1 twice.
    // The last request is taken because defining the pattern also sent one.
    EXPECT_EQ(payloadOf(requests.back()), payload({20, 0, 0, 0, 0, 2, 0, 1, 0, 1}));
}

}  // namespace
}  // namespace zstim::test
