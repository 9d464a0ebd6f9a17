// The checks of the stimulation-control members before any traffic: the
// connection first, then the lock where it applies, then the arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "control/ControlBench.h"

namespace zstim::test {
namespace {

// Pairs a label with a call, so that a failing expectation inside a loop names the member that
// broke.
struct Call {
    std::string name;
    std::function<ZResult(ZStimulator&)> run;
};

// Every member with arguments that would fail each later check as well.
std::vector<Call> everyMemberWithBadArguments() {
    // The names double as keys: the lock test below picks its five members by matching these
    // strings, so renaming an entry here silently drops it from that test.
    return {
        {"manual", [](ZStimulator& s) { return s.manualStimulus(0, static_cast<ZConfig>(-1)); }},
        {"group", [](ZStimulator& s) { return s.groupStimulus(0, 0, 0, 0, nullptr); }},
        {"begin sequence", [](ZStimulator& s) { return s.beginningOfSequence(); }},
        {"end sequence", [](ZStimulator& s) { return s.endOfSequence(); }},
        {"auto", [](ZStimulator& s) { return s.autoStimulus(0, static_cast<ZConfig>(16)); }},
        {"wait", [](ZStimulator& s) { return s.wait(1); }},
        {"begin group", [](ZStimulator& s) { return s.beginningOfGroup(); }},
        {"end group", [](ZStimulator& s) { return s.endOfGroup(); }},
        {"play", [](ZStimulator& s) { return s.play(1); }},
        {"stop", [](ZStimulator& s) { return s.stop(); }},
        {"pause", [](ZStimulator& s) { return s.pause(); }},
        {"sequence status", [](ZStimulator& s) { return s.readSequenceStatus(nullptr); }},
        {"trigger", [](ZStimulator& s) { return s.triggerStimulus(static_cast<ZTriggerType>(0)); }},
        {"stop trigger", [](ZStimulator& s) { return s.stopTriggerStimulus(); }},
    };
}

class ControlChecks : public ControlBench {};

TEST_F(ControlChecks, NotConnectedWhateverTheArguments) {
    // plugAndSelect binds the object to a device without connecting it, so the first loop covers
    // an object that was never connected and the second an object after a disconnect.
    auto device = plugAndSelect();
    for (const auto& call : everyMemberWithBadArguments()) {
        EXPECT_EQ(call.run(stimulator), ZResult::NotConnected) << call.name;
    }
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    ASSERT_EQ(stimulator.disconnect(), ZResult::Success);
    // Clearing the log drops the connect and disconnect traffic, so the empty log at the end shows
    // that none of the refused calls sent anything.
    device->clearLog();
    for (const auto& call : everyMemberWithBadArguments()) {
        EXPECT_EQ(call.run(stimulator), ZResult::NotConnected) << call.name << " after disconnect";
    }
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(ControlChecks, LockRefusesStartingStimulationBeforeAnyArgument) {
    sim::StimulatorSetup setup;
    // A lock byte of 1 makes the device connect locked, as the assertion on isDeviceLocked
    // confirms.
    setup.lockByte = 1;
    auto device = plugAndConnect(setup);
    ASSERT_EQ(stimulator.isDeviceLocked(), 1);
    // Only these five members are checked here. Given their bad arguments, getting DeviceLocked
    // rather than an argument error shows that the lock is checked before the arguments. The other
    // members are covered by the next test.
    const std::vector<std::string> locked{"manual", "group", "play", "pause", "trigger"};
    for (const auto& call : everyMemberWithBadArguments()) {
        if (std::find(locked.begin(), locked.end(), call.name) != locked.end()) {
            EXPECT_EQ(call.run(stimulator), ZResult::DeviceLocked) << call.name;
        }
    }
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(ControlChecks, LockStillLetsSequencesBeProgrammedAndStimulationStop) {
    sim::StimulatorSetup setup;
    setup.lockByte = 1;
    auto device = plugAndConnect(setup);
    ZSequenceStatus status{};
    // Each case names the command code its request must carry as byte 0; these are the same codes
    // ControlWire expects.
    const struct {
        std::string name;
        std::function<ZResult()> call;
        std::uint8_t command;
    } cases[] = {
        {"begin sequence", [&] { return stimulator.beginningOfSequence(); }, 3},
        {"begin group", [&] { return stimulator.beginningOfGroup(); }, 6},
        {"auto", [&] { return stimulator.autoStimulus(5, ZConfig::Config1); }, 4},
        {"wait", [&] { return stimulator.wait(10); }, 5},
        {"end group", [&] { return stimulator.endOfGroup(); }, 7},
        {"end sequence", [&] { return stimulator.endOfSequence(); }, 8},
        {"stop", [&] { return stimulator.stop(); }, 10},
        {"sequence status", [&] { return stimulator.readSequenceStatus(&status); }, 18},
        {"stop trigger", [&] { return stimulator.stopTriggerStimulus(); }, 22},
    };
    for (const auto& c : cases) {
        device->clearLog();
        // Only the lock refusal is ruled out. The device's answer is not asserted, but exactly one
        // request with the expected code must go out.
        EXPECT_NE(c.call(), ZResult::DeviceLocked) << c.name;
        const auto requests = device->requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requestByte(requests[0], 0), c.command) << c.name;
    }
}

// manualStimulus and autoStimulus share their argument checks: electrode range,
// pattern range, then electrodes without a map entry.
TEST_F(ControlChecks, SingleElectrodeArgumentsInOrder) {
    // With the reversed map, electrodes 1 to 96 have entries. Electrodes 97 to 100 pass the range
    // check but have no entry, which gives the third check something to refuse.
    auto device = connectMapped();
    const struct {
        std::uint8_t electrode;
        std::int32_t configId;
        ZResult expected;
    } cases[] = {
        {0, 1, ZResult::InvalidElectrode},
        {101, 1, ZResult::InvalidElectrode},
        {255, 1, ZResult::InvalidElectrode},
        {0, 16, ZResult::InvalidElectrode},  // the electrode is checked first
        {5, 0, ZResult::InvalidConfiguration},
        {5, 16, ZResult::InvalidConfiguration},
        {5, -1, ZResult::InvalidConfiguration},
        {5, INT_MIN, ZResult::InvalidConfiguration},
        {100, 0, ZResult::InvalidConfiguration},  // 100 passes the range check
        {97, 1, ZResult::InvalidElectrode},       // no map entry
        {98, 15, ZResult::InvalidElectrode},
        {100, 7, ZResult::InvalidElectrode},
    };
    // Both members run every case, so if either one changes the order of its checks, a mismatch
    // shows up here.
    for (const auto& c : cases) {
        // Casting from int lets values outside the enumerators, such as -1 and INT_MIN, reach the
        // pattern check.
        const auto configId = static_cast<ZConfig>(c.configId);
        EXPECT_EQ(stimulator.manualStimulus(c.electrode, configId), c.expected)
            << "manual " << int{c.electrode} << " " << c.configId;
        EXPECT_EQ(stimulator.autoStimulus(c.electrode, configId), c.expected)
            << "auto " << int{c.electrode} << " " << c.configId;
    }
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(ControlChecks, TriggerTypeOutsideOneToThreeSendsNothing) {
    auto device = plugAndConnect();
    for (const std::int32_t type : {0, 4, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(stimulator.triggerStimulus(static_cast<ZTriggerType>(type)),
                  ZResult::InvalidTriggerType)
            << type;
    }
    EXPECT_TRUE(device->requests().empty());
    // A valid type goes out and the device records its mode; stopping the trigger sets the mode
    // back to 0.
    EXPECT_EQ(stimulator.triggerStimulus(ZTriggerType::Mode2), ZResult::Success);
    EXPECT_EQ(device->triggerMode(), 2);
    EXPECT_EQ(stimulator.stopTriggerStimulus(), ZResult::Success);
    EXPECT_EQ(device->triggerMode(), 0);
}

TEST_F(ControlChecks, DeviceAnswersComeBackUnchanged) {
    auto device = plugAndConnect();
    // Without a defined pattern, the first manual stimulus could not succeed and count a delivery.
    definePattern(ZConfig::Config1);
    EXPECT_EQ(stimulator.manualStimulus(5, ZConfig::Config1), ZResult::Success);
    EXPECT_EQ(device->stimulationCount(), 1u);
    // forcedStatus makes the device answer the next request with command 1 with status 21, which
    // the library returns as ConfigurationNotDefined. Likewise, status 3 on a trigger comes back
    // as InvalidTriggerType and status 0 on stop as DeviceFailure.
    device->injectFault(forcedStatus(1, 21));
    EXPECT_EQ(stimulator.manualStimulus(5, ZConfig::Config1), ZResult::ConfigurationNotDefined);
    device->injectFault(forcedStatus(21, 3));
    EXPECT_EQ(stimulator.triggerStimulus(ZTriggerType::Mode1), ZResult::InvalidTriggerType);
    device->injectFault(forcedStatus(10, 0));
    EXPECT_EQ(stimulator.stop(), ZResult::DeviceFailure);
}

}  // namespace
}  // namespace zstim::test
