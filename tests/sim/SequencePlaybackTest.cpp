// The sequence player in time, driven by a virtual clock: a played sequence runs
// through its steps for its play count and returns to Ready; pause freezes it,
// play resumes it, stop ends it; and the device refuses what it cannot play.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Pulses of exactly 1 ms: 100 + 200 + 60 + 640 microseconds.
PatternFields millisecondPulses(std::uint8_t id, std::uint8_t pulses) {
    return {.id = id, .pulses = pulses, .gap = 640, .interphase = 60};
}

// One run lasts 10 ms and starts three auto stimuli:
//   0-2 ms   step 0: channel 5, pattern 1 (2 pulses)
//   2-5 ms   step 1: wait 3 ms
//   5-10 ms  step 2: group of channel 6, pattern 1 (2 ms) and channel 7, pattern 2 (5 ms)
const std::vector<Bytes> kSequence{{0x03},       {0x04, 5, 1}, {0x05, 0, 3}, {0x06},
                                   {0x04, 6, 1}, {0x04, 7, 2}, {0x07},       {0x08}};

Bytes play(std::uint16_t times) {
    return {0x09, static_cast<std::uint8_t>(times >> 8), static_cast<std::uint8_t>(times)};
}

class Playback : public SimBench {
protected:
    // Plugs a device on the virtual clock with patterns 1 and 2 and programs kSequence.
    std::unique_ptr<HidDevice> programmed(StimulatorSetup setup = {}) {
        setup.clock = clock;
        auto handle = plugAndOpen(setup);
        EXPECT_EQ(statusOf(*handle, configureRequest(millisecondPulses(1, 2))), 1);
        EXPECT_EQ(statusOf(*handle, configureRequest(millisecondPulses(2, 5))), 1);
        for (const Bytes& step : kSequence) {
            EXPECT_EQ(statusOf(*handle, step), 1) << int{step[0]};
        }
        return handle;
    }

    // The player state the device reports on the wire, checked against its inside.
    PlayerState reported(HidDevice& handle) {
        const Bytes answer = transact(handle, {0x12});
        EXPECT_EQ(answer.at(1), 1);
        const auto state = static_cast<PlayerState>(answer.at(2));
        EXPECT_EQ(device->playerState(), state);
        return state;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
};

TEST_F(Playback, RunsThroughItsStepsForItsPlayCountThenIsReadyAgain) {
    auto handle = programmed();
    ASSERT_EQ(statusOf(*handle, play(2)), 1);
    const struct {
        microseconds advance;
        PlayerState state;
        std::uint16_t repetition;
        std::size_t step;  // index into the stored steps
        std::uint64_t stimuli;
    } timeline[] = {
        {microseconds(0), PlayerState::Playing, 0, 0, 1},  // the first stimulus starts at once
        {microseconds(1999), PlayerState::Playing, 0, 0, 1},
        {microseconds(1), PlayerState::Playing, 0, 1, 1},     // the wait
        {milliseconds(3), PlayerState::Playing, 0, 2, 3},     // the group starts both at once
        {milliseconds(-4), PlayerState::Playing, 0, 2, 3},    // time never runs back
        {microseconds(4999), PlayerState::Playing, 0, 2, 3},  // the group lasts its longest
        {microseconds(1), PlayerState::Playing, 1, 0, 4},
        {milliseconds(5), PlayerState::Playing, 1, 2, 6},
        {microseconds(4999), PlayerState::Playing, 1, 2, 6},
        {microseconds(1), PlayerState::Ready, 0, 0, 6},  // played out after 20 ms
        {milliseconds(100), PlayerState::Ready, 0, 0, 6},
    };
    microseconds now{0};
    for (const auto& t : timeline) {
        clock->advance(t.advance);
        now += t.advance.count() > 0 ? t.advance : microseconds(0);
        EXPECT_EQ(reported(*handle), t.state) << now.count();
        const PlayerProgress progress = device->playerProgress();
        EXPECT_EQ(progress.repetition, t.repetition) << now.count();
        EXPECT_EQ(progress.step, t.step) << now.count();
        EXPECT_EQ(progress.stimuli, t.stimuli) << now.count();
    }
    // Played out, the stored sequence plays again.
    ASSERT_EQ(statusOf(*handle, play(1)), 1);
    EXPECT_EQ(reported(*handle), PlayerState::Playing);
    EXPECT_EQ(device->playerProgress().stimuli, 7u);
    EXPECT_EQ(device->stimulationCount(), 0u);  // the player keeps its own count
}

TEST_F(Playback, PauseFreezesPlayResumesStopEnds) {
    auto handle = programmed();
    const Bytes none;
    const struct {
        const char* what;
        Bytes request;  // none: only advance
        milliseconds advance;
        int status;
        PlayerState state;
        std::size_t step;
        std::uint64_t stimuli;
    } script[] = {
        {"play once", play(1), milliseconds(3), 1, PlayerState::Playing, 1, 1},
        {"pause in the wait", {0x0B}, milliseconds(100), 1, PlayerState::Paused, 1, 1},
        {"pause again", {0x0B}, milliseconds(0), 2, PlayerState::Paused, 1, 1},
        {"resume; its count stays 1", play(5), milliseconds(2), 1, PlayerState::Playing, 2, 3},
        {"the rest of the run", none, milliseconds(5), 1, PlayerState::Ready, 0, 3},
        {"pause when played out", {0x0B}, milliseconds(0), 2, PlayerState::Ready, 0, 3},
        {"play from the start", play(1), milliseconds(6), 1, PlayerState::Playing, 2, 6},
        {"stop", {0x0A}, milliseconds(100), 1, PlayerState::Stopped, 0, 6},
        {"play restarts", play(1), milliseconds(0), 1, PlayerState::Playing, 0, 7},
    };
    for (const auto& s : script) {
        if (!s.request.empty()) {
            EXPECT_EQ(statusOf(*handle, s.request), s.status) << s.what;
        }
        clock->advance(s.advance);
        EXPECT_EQ(reported(*handle), s.state) << s.what;
        EXPECT_EQ(device->playerProgress().step, s.step) << s.what;
        EXPECT_EQ(device->playerProgress().stimuli, s.stimuli) << s.what;
    }
    // A new sequence ends the playback; what it delivered stays counted.
    ASSERT_EQ(statusOf(*handle, {0x03}), 1);
    clock->advance(milliseconds(100));
    EXPECT_EQ(reported(*handle), PlayerState::Programming);
    EXPECT_EQ(device->playerProgress().stimuli, 7u);
}

TEST_F(Playback, GroupLastsAsLongAsItsLongestMember) {
    const struct {
        const char* what;
        std::vector<Bytes> steps;  // between begin and end of sequence
        microseconds length;       // of one run
    } cases[] = {
        {"two stimuli", {{0x06}, {0x04, 6, 1}, {0x04, 7, 2}, {0x07}}, milliseconds(5)},
        {"a wait in the group", {{0x06}, {0x04, 6, 1}, {0x05, 0, 4}, {0x07}}, milliseconds(4)},
        {"a short wait in the group",
         {{0x06}, {0x05, 0, 1}, {0x04, 6, 2}, {0x07}},
         milliseconds(5)},
        {"left open", {{0x06}, {0x04, 6, 1}}, milliseconds(2)},
        {"a group opened in a group",
         {{0x06}, {0x04, 6, 2}, {0x06}, {0x04, 6, 1}, {0x07}},
         milliseconds(7)},
        {"empty", {{0x06}, {0x07}, {0x05, 0, 0}}, microseconds(0)},
    };
    for (const auto& c : cases) {
        auto handle = programmed();
        std::vector<Bytes> steps{{0x03}};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        steps.push_back({0x08});
        for (const Bytes& step : steps) {
            ASSERT_EQ(statusOf(*handle, step), 1) << c.what << " " << int{step[0]};
        }
        ASSERT_EQ(statusOf(*handle, play(1)), 1) << c.what;
        if (c.length > microseconds(0)) {
            clock->advance(c.length - microseconds(1));
            EXPECT_EQ(reported(*handle), PlayerState::Playing) << c.what;
            clock->advance(microseconds(1));
        }
        EXPECT_EQ(reported(*handle), PlayerState::Ready) << c.what;
    }
}

TEST_F(Playback, PlayIsRefusedWhenTheSequenceCannotRun) {
    StimulatorSetup twoModules;
    twoModules.modules.resize(2);
    const struct {
        const char* what;
        StimulatorSetup setup;
        bool program;
        std::vector<Bytes> before;  // requests after programming
        std::uint16_t times;
        int status;
        PlayerState state;  // left as it was
    } cases[] = {
        {"nothing stored", {}, false, {}, 1, 2, PlayerState::Empty},
        {"while programming", {}, false, {{0x03}}, 1, 2, PlayerState::Programming},
        {"no play count", {}, true, {}, 0, 0, PlayerState::Ready},
        {"pattern dropped since", {}, true, {{0x00, 0xF7, 2}}, 1, 21, PlayerState::Ready},
        {"module switched off since", twoModules, true, {{0x0F, 0}}, 1, 17, PlayerState::Ready},
        {"stopped, no play count", {}, true, {{0x0A}}, 0, 0, PlayerState::Stopped},
    };
    for (const auto& c : cases) {
        StimulatorSetup setup = c.setup;
        setup.clock = clock;
        auto handle = c.program ? programmed(setup) : plugAndOpen(setup);
        for (const Bytes& request : c.before) {
            ASSERT_EQ(statusOf(*handle, request), 1) << c.what;
        }
        EXPECT_EQ(statusOf(*handle, play(c.times)), c.status) << c.what;
        clock->advance(milliseconds(1));
        EXPECT_EQ(reported(*handle), c.state) << c.what;
        EXPECT_EQ(device->playerProgress().stimuli, 0u) << c.what;
    }
}

TEST_F(Playback, WithoutAVirtualClockThePlayerRunsInRealTime) {
    auto handle = plugAndOpen();
    for (const Bytes& step : {Bytes{0x03}, Bytes{0x05, 0, 250}, Bytes{0x08}, play(1)}) {
        ASSERT_EQ(statusOf(*handle, step), 1) << int{step[0]};
    }
    const auto state = [&] { return transact(*handle, {0x12}).at(2); };
    EXPECT_EQ(state(), 3);  // the 250 ms wait has only begun
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state() == 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(state(), 2);
}

}  // namespace
}  // namespace zstim::sim::test
