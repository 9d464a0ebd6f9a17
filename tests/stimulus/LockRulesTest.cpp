// What a locked connection still accepts among the configuration members, and
// that the connection check comes before everything.

#include <gtest/gtest.h>

#include <functional>

#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

// The records the members fill.
struct Records {
    ZStimulusConfiguration pattern{};
    ZMaxOutputVoltage voltage{};
    ZOutputMeasurement measurement{};
    ZTestModules results{};
};

// One configuration member under test: its name for tracing, a call that fills Records as needed,
// and whether a locked connection must refuse it.
struct Member {
    const char* name;
    std::function<ZResult(ZStimulator&, Records&)> call;
    bool forbiddenWhenLocked;
};

// Only measureOutputVoltage and testModules are marked forbidden when locked, and the other six
// must reach the device.
const Member kMembers[] = {
    {"configureStimulusPattern",
     [](ZStimulator& s, Records&) {
         return s.configureStimulusPattern(ZConfig::Config1, ZWFType::Waveform0, 1, 100, 100, 100,
                                           100, 100, 100);
     },
     false},
    {"readStimulusPattern",
     [](ZStimulator& s, Records& r) { return s.readStimulusPattern(&r.pattern, ZConfig::Config0); },
     false},
    {"DisableStimulusConfiguration",
     [](ZStimulator& s, Records&) { return s.DisableStimulusConfiguration(2); }, false},
    {"maxOutputVoltage write",
     [](ZStimulator& s, Records& r) { return s.maxOutputVoltage(&r.voltage, 1, ZOCVolt::Level9); },
     false},
    {"disableModule", [](ZStimulator& s, Records&) { return s.disableModule(2); }, false},
    {"enableModule", [](ZStimulator& s, Records&) { return s.enableModule(2); }, false},
    {"measureOutputVoltage",
     [](ZStimulator& s, Records& r) { return s.measureOutputVoltage(&r.measurement, 0, 1); }, true},
    {"testModules", [](ZStimulator& s, Records& r) { return s.testModules(&r.results); }, true},
};

class LockRules : public VirtualBench {};

TEST_F(LockRules, LockedConnectionRefusesOnlyMeasurements) {
    sim::StimulatorSetup setup;
    setup.lockByte = 1;
    auto device = plugAndConnect(setup);
    // The setup's lock byte makes the connected library report the device as locked.
    ASSERT_EQ(stimulator.isDeviceLocked(), 1);
    for (const Member& member : kMembers) {
        SCOPED_TRACE(member.name);
        // Clearing the log for each member lets the checks count only that member's own requests.
        device->clearLog();
        Records records;
        const ZResult result = member.call(stimulator, records);
        if (member.forbiddenWhenLocked) {
            EXPECT_EQ(result, ZResult::DeviceLocked);
            // The lock refusal comes before any request is sent.
            EXPECT_TRUE(device->requests().empty());
        } else {
            EXPECT_EQ(result, ZResult::Success);
            // Each allowed member sends exactly one request.
            EXPECT_EQ(device->requests().size(), 1u);
        }
    }
}

TEST_F(LockRules, ConnectionIsCheckedFirst) {
    // The device is selected but never connected, so every member, the lock-forbidden ones
    // included, must return NotConnected.
    plugAndSelect();
    for (const Member& member : kMembers) {
        Records records;
        EXPECT_EQ(member.call(stimulator, records), ZResult::NotConnected) << member.name;
    }
}

}  // namespace
}  // namespace zstim::test
