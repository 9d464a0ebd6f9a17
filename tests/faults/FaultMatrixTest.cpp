// Every member that talks to the device, crossed with every fault the transport
// can suffer: the result code, the caller's record, the object's state, and a
// call that comes back within a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "faults/ObservedState.h"
#include "support/HotplugSupport.h"
#include "support/VirtualBench.h"
#include "transport/ReportExchange.h"

namespace zstim::test {
namespace {

using namespace std::chrono_literals;

// Short, so that a device that never answers costs little. Unplugging during a
// call uses the full time-out instead: there the unplugging must end the call.
constexpr int kShortTimeoutMs = 100;
// The longest a failing call may take: a short time-out and a generous margin.
constexpr auto kBound = std::chrono::milliseconds(kShortTimeoutMs) + 2s;

// A virtual stimulator that lets every member below succeed when no fault is
// injected, and makes the effects of a success visible.
sim::StimulatorSetup deviceSetup() {
    sim::StimulatorSetup setup;
    // Two enabled modules, the others fitted but disabled: a sequence group is
    // full after two steps.
    for (std::size_t i = 2; i < setup.modules.size(); ++i) {
        setup.modules[i].status = 2;
    }
    // Soft level limits below 10 then show in a refusal that sends nothing.
    setup.hardware.minVoltageLevel = 10;
    // An EEPROM read is told apart from the zeroed record.
    for (std::size_t i = 0; i < setup.eeprom.size(); ++i) {
        setup.eeprom[i] = static_cast<std::uint8_t>(i + 1);
    }
    // Playback stands still, so a played sequence can still be paused.
    setup.clock = std::make_shared<sim::VirtualClock>();
    return setup;
}

// A selected virtual stimulator and the caller's records; one per cell.
struct Rig {
    Rig() {
        device = bus.plug(deviceSetup());
        std::vector<std::uint32_t> serials;
        EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        EXPECT_EQ(stimulator.setDevice(0), ZResult::Success);
    }

    // One step of the preparation, which must succeed.
    void step(ZResult result) {
        EXPECT_EQ(result, ZResult::Success) << "while preparing";
        prepared = prepared && result == ZResult::Success;
    }

    sim::VirtualBus bus;
    std::shared_ptr<sim::VirtualStimulator> device;
    ZStimulator stimulator;
    Records records = sentinelRecords();
    bool prepared = true;
};

// A balanced 100 uA, 100 us pattern at 100 Hz.
ZResult definePattern(ZStimulator& s, ZConfig id) {
    return s.configureStimulusPattern(id, ZWFType::Waveform0, 1, 100, 100, 100, 100, 100, 100);
}

// An open sequence group holding two steps: full with two enabled modules.
void fillGroup(Rig& r) {
    r.step(r.stimulator.beginningOfSequence());
    r.step(r.stimulator.beginningOfGroup());
    r.step(r.stimulator.autoStimulus(1, ZConfig::Config1));
    r.step(r.stimulator.autoStimulus(2, ZConfig::Config1));
}

void storeSequence(Rig& r) {
    r.step(r.stimulator.beginningOfSequence());
    r.step(r.stimulator.autoStimulus(1, ZConfig::Config1));
    r.step(r.stimulator.endOfSequence());
}

// Electrode 1 goes to channel 2 and back, so the rewrite of a group shows.
constexpr std::uint8_t kChannelOfElectrode1 = 2;

void swapElectrodes1And2(Rig& r) {
    ZElectrodeChannelMap map{};
    for (std::uint8_t k = 0; k < 32; ++k) {
        map.bank1[k] = static_cast<std::uint8_t>(k + 1);
        map.bank2[k] = static_cast<std::uint8_t>(k + 33);
        map.bank3[k] = static_cast<std::uint8_t>(k + 65);
    }
    std::swap(map.bank1[0], map.bank1[1]);
    r.step(r.stimulator.updateElectrodeChannelMap(&map));
    r.records.group.electrode[0] = 1;
    r.records.group.pattern[0] = 1;
}

// One command family: how to prepare the object, how to call it, and what only
// a success may change.
struct Family {
    const char* name = nullptr;
    std::function<ZResult(Rig&)> call{};
    std::function<void(Rig&)> prepare{};  // on a connected object with pattern 1 defined
    const char* fills = nullptr;          // the record a success fills
    std::vector<std::string> changes{};   // state a success changes
    // What the call does to the record whatever the device answers.
    std::function<void(Records&)> anyOutcome{};
    bool connected = true;  // false: the family is connect itself, on a selected object
    // The exchange the faults hit; by default every one.
    std::optional<std::uint8_t> command{};
    std::optional<std::uint8_t> subCommand{};
};

void PrintTo(const Family& family, std::ostream* os) { *os << family.name; }

Family connectAt(const char* name, std::uint8_t command,
                 std::optional<std::uint8_t> subCommand = std::nullopt) {
    return {.name = name,
            .call = [](Rig& r) { return r.stimulator.connect(ZInterfaceType::Usb, nullptr); },
            .changes = {"connected", "serial number"},
            .connected = false,
            .command = command,
            .subCommand = subCommand};
}

const Family kFamilies[] = {
    connectAt("connectAtDeviceInfo", 0x0D),
    connectAt("connectAtSoftLimits", 0x13),
    connectAt("connectAtHardwareValues", 0x00, 0xF8),
    connectAt("connectAtEeprom", 0x00, 0xF5),  // the last block's status decides
    {.name = "readDeviceInfo",
     .call = [](Rig& r) { return r.stimulator.readDeviceInfo(&r.records.info); },
     .fills = "ZDeviceInfo"},
    {.name = "stimulusMaxValuesRead",
     .call =
         [](Rig& r) {
             return r.stimulator.stimulusMaxValues(&r.records.maxValues, 0, ZOCVolt::Level0, 0, 0,
                                                   0);
         },
     .fills = "ZMaximumValues"},
    {.name = "stimulusMaxValuesWrite",
     .call =
         [](Rig& r) {
             return r.stimulator.stimulusMaxValues(&r.records.maxValues, 1, ZOCVolt::Level8, 100,
                                                   10000, 1000);
         },
     .fills = "ZMaximumValues",
     .changes = {"level 9 refusal"}},
    {.name = "ReadHardwareValues",
     .call = [](Rig& r) { return r.stimulator.ReadHardwareValues(&r.records.hardware); },
     .fills = "ZReadHardwareValuesOutput",
     .anyOutcome = [](Records& e) { e.hardware = ZReadHardwareValuesOutput{}; }},
    {.name = "ReadEeprom",
     .call = [](Rig& r) { return r.stimulator.ReadEeprom(&r.records.eeprom); },
     .fills = "ZReadEEpromOutput",
     .anyOutcome = [](Records& e) { e.eeprom = ZReadEEpromOutput{}; }},
    {.name = "WriteEEProm", .call = [](Rig& r) { return r.stimulator.WriteEEProm(10, 0x5A); }},
    {.name = "EraseEeprom", .call = [](Rig& r) { return r.stimulator.EraseEeprom(); }},
    {.name = "configureStimulusPattern",
     .call = [](Rig& r) { return definePattern(r.stimulator, ZConfig::Config2); }},
    {.name = "readStimulusPattern",
     .call =
         [](Rig& r) {
             return r.stimulator.readStimulusPattern(&r.records.pattern, ZConfig::Config1);
         },
     .fills = "ZStimulusConfiguration"},
    {.name = "DisableStimulusConfiguration",
     .call = [](Rig& r) { return r.stimulator.DisableStimulusConfiguration(1); }},
    {.name = "maxOutputVoltageRead",
     .call =
         [](Rig& r) {
             return r.stimulator.maxOutputVoltage(&r.records.voltage, 0, ZOCVolt::Level0);
         },
     .fills = "ZMaxOutputVoltage"},
    {.name = "maxOutputVoltageWrite",
     .call =
         [](Rig& r) {
             return r.stimulator.maxOutputVoltage(&r.records.voltage, 1, ZOCVolt::Level12);
         },
     .fills = "ZMaxOutputVoltage"},
    {.name = "measureOutputVoltage",
     .call = [](Rig& r) { return r.stimulator.measureOutputVoltage(&r.records.measurement, 0, 1); },
     .fills = "ZOutputMeasurement"},
    {.name = "testModules",
     .call = [](Rig& r) { return r.stimulator.testModules(&r.records.modules); },
     .fills = "ZTestModules"},
    {.name = "enableModule",
     .call = [](Rig& r) { return r.stimulator.enableModule(3); },
     .changes = {"module 3 status", "enabled modules"}},
    {.name = "disableModule",
     .call = [](Rig& r) { return r.stimulator.disableModule(1); },
     .changes = {"module 1 status", "enabled modules"}},
    {.name = "manualStimulus",
     .call = [](Rig& r) { return r.stimulator.manualStimulus(1, ZConfig::Config1); }},
    // Once the checks have passed, the electrodes hold channels, answer or not.
    {.name = "groupStimulus",
     .call = [](Rig& r) { return r.stimulator.groupStimulus(1, 1, 1, 1, &r.records.group); },
     .prepare = swapElectrodes1And2,
     .anyOutcome =
         [](Records& e) {
             e.group.electrode[0] = kChannelOfElectrode1;
             e.group.pattern[0] = 1;
         }},
    {.name = "beginningOfSequence",
     .call = [](Rig& r) { return r.stimulator.beginningOfSequence(); }},
    {.name = "autoStimulus",
     .call = [](Rig& r) { return r.stimulator.autoStimulus(2, ZConfig::Config1); },
     .prepare =
         [](Rig& r) {
             r.step(r.stimulator.beginningOfSequence());
             r.step(r.stimulator.beginningOfGroup());
             r.step(r.stimulator.autoStimulus(1, ZConfig::Config1));
         },
     .changes = {"open group full"}},
    {.name = "wait", .call = [](Rig& r) { return r.stimulator.wait(100); }},
    {.name = "beginningOfGroup",
     .call = [](Rig& r) { return r.stimulator.beginningOfGroup(); },
     .prepare = fillGroup,
     .changes = {"open group full"}},
    {.name = "endOfGroup",
     .call = [](Rig& r) { return r.stimulator.endOfGroup(); },
     .prepare = fillGroup,
     .changes = {"open group full"}},
    {.name = "endOfSequence",
     .call = [](Rig& r) { return r.stimulator.endOfSequence(); },
     .prepare = [](Rig& r) { r.step(r.stimulator.beginningOfSequence()); }},
    {.name = "play", .call = [](Rig& r) { return r.stimulator.play(1); }, .prepare = storeSequence},
    {.name = "stop", .call = [](Rig& r) { return r.stimulator.stop(); }},
    {.name = "pause",
     .call = [](Rig& r) { return r.stimulator.pause(); },
     .prepare =
         [](Rig& r) {
             storeSequence(r);
             r.step(r.stimulator.play(1));
         }},
    {.name = "readSequenceStatus",
     .call = [](Rig& r) { return r.stimulator.readSequenceStatus(&r.records.sequence); },
     .fills = "ZSequenceStatus"},
    {.name = "triggerStimulus",
     .call = [](Rig& r) { return r.stimulator.triggerStimulus(ZTriggerType::Mode1); }},
    {.name = "stopTriggerStimulus",
     .call = [](Rig& r) { return r.stimulator.stopTriggerStimulus(); },
     .prepare = [](Rig& r) { r.step(r.stimulator.triggerStimulus(ZTriggerType::Mode1)); }},
};

enum class Unplug { No, Before, During };

struct FaultCase {
    std::string name;
    std::optional<sim::FaultKind> kind;
    std::uint8_t value = 0;
    Unplug unplug = Unplug::No;
    ZResult expected = ZResult::Success;
};

// The device's status byte as the caller sees it: 1 is success, 0 a device
// failure, 2 to 31 their own codes, anything else unexpected.
ZResult statusResult(int status) {
    if (status == 1) {
        return ZResult::Success;
    }
    if (status == 0) {
        return ZResult::DeviceFailure;
    }
    if (status <= 31) {
        return static_cast<ZResult>(-(100 + status));
    }
    return ZResult::UnexpectedStatus;
}

std::vector<FaultCase> faultCases() {
    using enum sim::FaultKind;
    std::vector<FaultCase> cases = {
        {"write fails", WriteFails, 0, Unplug::No, ZResult::WriteFailed},
        {"read fails", ReadFails, 0, Unplug::No, ZResult::ReadFailed},
        {"no answer", NoAnswer, 0, Unplug::No, ZResult::ReadFailed},
        {"late answer", LateAnswer, 0, Unplug::No, ZResult::ReadFailed},
        {"stray answer", StrayAnswer, 0, Unplug::No, ZResult::ReadFailed},
        {"empty read", ShortRead, 0, Unplug::No, ZResult::ReadFailed},
        // The echo arrives, the status byte does not and reads as 0.
        {"one-byte read", ShortRead, 1, Unplug::No, ZResult::DeviceFailure},
        {"over-long read", LongRead, 0, Unplug::No, ZResult::ReadFailed},
        {"wrong echo", WrongEcho, 0xEE, Unplug::No, ZResult::WrongResponse},
        {"unplugged before", std::nullopt, 0, Unplug::Before, ZResult::DeviceNotAttached},
        {"unplugged during", NoAnswer, 0, Unplug::During, ZResult::ReadFailed},
    };
    for (int status = 0; status <= 255; ++status) {
        cases.push_back({"status " + std::to_string(status), ForcedStatus,
                         static_cast<std::uint8_t>(status), Unplug::No, statusResult(status)});
    }
    return cases;
}

bool aimsAt(const Family& family, const std::vector<std::uint8_t>& request) {
    return (!family.command || requestByte(request, 0) == *family.command) &&
           (!family.subCommand || requestByte(request, 1) == *family.subCommand);
}

class FaultMatrix : public ::testing::TestWithParam<Family> {
protected:
    void TearDown() override { setInitialResponseTimeout(kResponseTimeoutMs); }

    void runCell(const Family& family, const FaultCase& cell) {
        setInitialResponseTimeout(cell.unplug == Unplug::During ? kResponseTimeoutMs
                                                                : kShortTimeoutMs);
        Rig rig;
        if (family.connected) {
            ASSERT_EQ(rig.stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
            rig.step(definePattern(rig.stimulator, ZConfig::Config1));
        }
        if (family.prepare) {
            family.prepare(rig);
        }
        ASSERT_TRUE(rig.prepared);

        Records expected = rig.records;
        if (family.anyOutcome) {
            family.anyOutcome(expected);
        }
        if (cell.kind) {
            rig.device->injectFault({.kind = *cell.kind,
                                     .value = cell.value,
                                     .times = -1,
                                     .command = family.command,
                                     .subCommand = family.subCommand});
        }
        if (cell.unplug == Unplug::Before) {
            rig.bus.unplug(rig.device);
        }
        Snapshot before = snapshot(rig.stimulator);
        rig.device->clearLog();

        // Pulls the device out once the request the device will not answer is out.
        std::jthread unplugger;
        if (cell.unplug == Unplug::During) {
            unplugger = std::jthread([&rig, &family] {
                const auto onWire = [&] {
                    const auto requests = rig.device->requests();
                    return std::ranges::any_of(
                        requests, [&](const auto& request) { return aimsAt(family, request); });
                };
                if (eventually(onWire)) {
                    rig.bus.unplug(rig.device);
                }
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const ZResult result = family.call(rig);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (unplugger.joinable()) {
            unplugger.join();
        }
        const std::size_t traffic = rig.device->requests().size();
        const Snapshot after = snapshot(rig.stimulator);
        ASSERT_EQ(rig.device->requests().size(), traffic) << "looking at the state sent something";

        const ZResult expectedResult = !family.connected && cell.unplug == Unplug::Before
                                           ? ZResult::DeviceNotFound  // the open finds nothing
                                           : cell.expected;
        EXPECT_EQ(result, expectedResult);
        EXPECT_LT(elapsed, kBound);
        if (cell.unplug == Unplug::Before) {
            EXPECT_EQ(traffic, 0U);
        }
        const std::vector<std::string> changedState = changedKeys(before, after);
        if (expectedResult == ZResult::Success) {
            EXPECT_EQ(
                changedRecords(expected, rig.records),
                family.fills ? std::vector<std::string>{family.fills} : std::vector<std::string>{});
            for (const std::string& key : family.changes) {
                EXPECT_EQ(std::ranges::count(changedState, key), 1) << key << " stayed";
            }
            return;
        }
        EXPECT_EQ(changedRecords(expected, rig.records), std::vector<std::string>{});
        if (!family.connected) {
            // A failed handshake leaves an unconnected object with default limits;
            // the identity it read may stay.
            EXPECT_EQ(changedKeys(before.settings, after.settings), std::vector<std::string>{});
            return;
        }
        if (cell.unplug == Unplug::During) {
            before.identity["USB address"] = 0;  // a removed device's serial is forgotten
        }
        EXPECT_EQ(changedKeys(before, after), std::vector<std::string>{});
    }
};

TEST_P(FaultMatrix, EveryFaultHasItsCodeAndLeavesWhatTheRulesSay) {
    for (const FaultCase& cell : faultCases()) {
        SCOPED_TRACE(cell.name);
        runCell(GetParam(), cell);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, FaultMatrix, ::testing::ValuesIn(kFamilies),
                         [](const auto& family) { return std::string(family.param.name); });

}  // namespace
}  // namespace zstim::test
