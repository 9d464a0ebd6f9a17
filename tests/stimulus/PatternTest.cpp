// Stimulus patterns: the checks before anything is sent, the conversion to
// device units, the read-back in caller units, and dropping a pattern.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

// Payload bytes 0 to n - 1 of a logged request (the buffer starts with the report id).
std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& buffer, std::size_t n) {
    return {buffer.begin() + 1, buffer.begin() + 1 + static_cast<std::ptrdiff_t>(n)};
}

// The defaults form a valid, balanced pattern: 100 uA x 100 us in both phases gives a charge of
// 10000, and 100 Hz gives a 10000 us period. The soft-limit cases at 9999 and 10000 and the
// amplitude limit of 99 are set against these numbers.
struct Pattern {
    ZConfig configId = ZConfig::Config1;
    ZWFType waveformType = ZWFType::Waveform0;
    std::uint8_t pulses = 1;
    std::uint16_t amplitude1 = 100;
    std::uint16_t amplitude2 = 100;
    std::uint16_t width1 = 100;
    std::uint16_t width2 = 100;
    std::uint32_t frequency = 100;
    std::uint16_t interphase = 100;
};

// Passes the fields to configureStimulusPattern in the order its parameters expect.
ZResult configure(ZStimulator& stimulator, const Pattern& p) {
    return stimulator.configureStimulusPattern(p.configId, p.waveformType, p.pulses, p.amplitude1,
                                               p.amplitude2, p.width1, p.width2, p.frequency,
                                               p.interphase);
}

// device edits the setup before connecting and pattern edits the defaults. sent records whether
// exactly one request was logged, which is separate from whether the call succeeded.
struct CheckCase {
    const char* name;
    std::function<void(sim::StimulatorSetup&)> device;
    std::function<void(Pattern&)> pattern;
    ZResult expected;
    bool sent;  // whether the pattern reached the wire (the device may still refuse it)
};

// Lets googletest print a case by its name when an expectation fails.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const auto kStandard = [](sim::StimulatorSetup&) {};
// The minimum width and interphase cases run with the soft limits off, which shows that the
// library keeps those minimums even then.
const auto kSafetyOff = [](sim::StimulatorSetup& s) { s.safetyDisabledByte = 1; };
// Device type 1: amplitudes travel in steps of 100 microamperes.
const auto kCoarse = [](sim::StimulatorSetup& s) { s.serialNumber = 0x00010001; };
const auto kCoarseSafetyOff = [](sim::StimulatorSetup& s) {
    s.serialNumber = 0x00010001;
    s.safetyDisabledByte = 1;
};

// Entries are ordered to pin down check order as well as limits. For example, frequency 0 together
// with configuration 0 returns InvalidFrequency, so the frequency is checked before the
// configuration id.
const CheckCase kCheckCases[] = {
    {"valid", kStandard, [](Pattern&) {}, ZResult::Success, true},
    {"frequency 0 before configuration 0", kStandard,
     [](Pattern& p) {
         p.frequency = 0;
         p.configId = ZConfig::Config0;
     },
     ZResult::InvalidFrequency, false},
    {"configuration 0", kStandard, [](Pattern& p) { p.configId = ZConfig::Config0; },
     ZResult::InvalidConfiguration, false},
    {"configuration 16", kStandard, [](Pattern& p) { p.configId = static_cast<ZConfig>(16); },
     ZResult::InvalidConfiguration, false},
    {"configuration -1", kStandard, [](Pattern& p) { p.configId = static_cast<ZConfig>(-1); },
     ZResult::InvalidConfiguration, false},
    {"waveform 2", kStandard, [](Pattern& p) { p.waveformType = static_cast<ZWFType>(2); },
     ZResult::InvalidWaveformType, false},
    {"waveform -1", kStandard, [](Pattern& p) { p.waveformType = static_cast<ZWFType>(-1); },
     ZResult::InvalidWaveformType, false},
    {"no pulses", kStandard, [](Pattern& p) { p.pulses = 0; }, ZResult::InvalidPulses, false},
    {"below the hardware's lowest frequency", kStandard, [](Pattern& p) { p.frequency = 3; },
     ZResult::InvalidFrequency, false},
    {"above the hardware's highest frequency", kStandard, [](Pattern& p) { p.frequency = 5001; },
     ZResult::InvalidFrequency, false},
    {"first width 43", kSafetyOff, [](Pattern& p) { p.width1 = 43; }, ZResult::InvalidWidth, false},
    {"second width 43", kStandard, [](Pattern& p) { p.width2 = 43; }, ZResult::InvalidWidth, false},
    // Widths 44 and 44 with interphase 53: the gap at 15 Hz exceeds 16 bits.
    {"15 Hz leaves too long a gap", kStandard,
     [](Pattern& p) {
         p = Pattern{};
         // The period at 15 Hz is about 66667 us. Subtracting 44 + 44 + 53 leaves a gap of about
         // 66526, which is past 65535. At 16 Hz the period is 62500 and the gap is 62359, which
         // fits.
         p.width1 = p.width2 = 44;
         p.interphase = 53;
         p.frequency = 15;
     },
     ZResult::InvalidFrequency, false},
    {"16 Hz fits", kStandard,
     [](Pattern& p) {
         p.width1 = p.width2 = 44;
         p.interphase = 53;
         p.frequency = 16;
     },
     ZResult::Success, true},
    {"5000 Hz leaves a gap of 59", kStandard,
     [](Pattern& p) {
         // At 5000 Hz the period is 200 us, so 200 - 44 - 44 - 53 = 59. With widths of 50, 200 -
         // 153 = 47, which is below the 53 minimum gap.
         p.width1 = p.width2 = 44;
         p.interphase = 53;
         p.frequency = 5000;
     },
     ZResult::Success, true},
    {"5000 Hz with widths 50 leaves 47", kStandard,
     [](Pattern& p) {
         p.width1 = p.width2 = 50;
         p.interphase = 53;
         p.frequency = 5000;
     },
     ZResult::InvalidFrequency, false},
    {"interphase 52", kSafetyOff, [](Pattern& p) { p.interphase = 52; }, ZResult::InvalidInterphase,
     false},
    {"balanced with other widths", kStandard,
     [](Pattern& p) {
         // 100 x 100 = 50 x 200 = 10000, so the phases balance. With 51, the second phase carries
         // 10200.
         p.amplitude2 = 50;
         p.width2 = 200;
     },
     ZResult::Success, true},
    {"unbalanced", kStandard,
     [](Pattern& p) {
         p.amplitude2 = 51;
         p.width2 = 200;
     },
     ZResult::ChargeNotBalanced, false},
    {"unbalanced with the soft limits off", kSafetyOff,
     [](Pattern& p) {
         p.amplitude2 = 51;
         p.width2 = 200;
     },
     ZResult::Success, true},
    {"charge above the soft limit", [](sim::StimulatorSetup& s) { s.softLimits.maxCharge = 9999; },
     [](Pattern&) {}, ZResult::ChargeTooHigh, false},
    {"charge at the soft limit", [](sim::StimulatorSetup& s) { s.softLimits.maxCharge = 10000; },
     [](Pattern&) {}, ZResult::Success, true},
    {"amplitude above the soft limit",
     [](sim::StimulatorSetup& s) { s.softLimits.maxAmplitude = 99; }, [](Pattern&) {},
     ZResult::AmplitudeTooHigh, false},
    {"frequency above the soft limit", [](sim::StimulatorSetup& s) { s.softLimits.period = 1000; },
     [](Pattern& p) { p.frequency = 1001; }, ZResult::FrequencyTooHigh, false},
    {"width above the hardware's", [](sim::StimulatorSetup& s) { s.hardware.maxWidth = 1000; },
     [](Pattern& p) { p.width1 = p.width2 = 1001; }, ZResult::InvalidWidth, false},
    // With the soft limits off the hardware's width limit is the device's to check.
    {"width above the hardware's, soft limits off",
     [](sim::StimulatorSetup& s) {
         s.hardware.maxWidth = 1000;
         s.safetyDisabledByte = 1;
     },
     [](Pattern& p) { p.width1 = p.width2 = 1001; }, ZResult::InvalidWidth, true},
    {"interphase above the hardware's",
     [](sim::StimulatorSetup& s) { s.hardware.maxInterphase = 500; },
     [](Pattern& p) { p.interphase = 501; }, ZResult::InvalidInterphase, false},
    // One byte carries the device amplitude: 300 would arrive as 44.
    {"amplitude beyond one byte, soft limits off", kSafetyOff,
     [](Pattern& p) { p.amplitude1 = p.amplitude2 = 300; }, ZResult::InvalidAmplitude, false},
    {"amplitude of 255 device units, soft limits off",
     [](sim::StimulatorSetup& s) {
         s.safetyDisabledByte = 1;
         s.hardware.maxAmplitude = 255;
     },
     [](Pattern& p) { p.amplitude1 = p.amplitude2 = 255; }, ZResult::Success, true},
    {"coarse device: 25599 uA is 255 steps, soft limits off",
     [](sim::StimulatorSetup& s) {
         // On this device 25599 uA is 255 whole steps of 100, the most one byte can carry, while
         // 25600 needs 256 and is refused.
         kCoarseSafetyOff(s);
         s.hardware.maxAmplitude = 255;
     },
     [](Pattern& p) { p.amplitude1 = p.amplitude2 = 25599; }, ZResult::Success, true},
    {"coarse device: 25600 uA is 256 steps, soft limits off", kCoarseSafetyOff,
     [](Pattern& p) { p.amplitude1 = p.amplitude2 = 25600; }, ZResult::InvalidAmplitude, false},
    // Balanced in microamperes, but 1 x 100 against 1 x 150 in device steps.
    {"coarse device: unbalanced after the steps",
     [](sim::StimulatorSetup& s) {
         kCoarse(s);
         // The soft amplitude limit of 2 lets the amplitude check pass, so the balance check in
         // steps decides. 150 uA and 100 uA both become 1 step, giving 1 x 100 against 1 x 150.
         s.softLimits.maxAmplitude = 2;
     },
     [](Pattern& p) {
         p.amplitude1 = 150;
         p.width1 = 100;
         p.amplitude2 = 100;
         p.width2 = 150;
     },
     ZResult::ChargeNotBalanced, false},
    {"coarse device: unbalanced after the steps, soft limits off", kCoarseSafetyOff,
     [](Pattern& p) {
         p.amplitude1 = 150;
         p.width1 = 100;
         p.amplitude2 = 100;
         p.width2 = 150;
     },
     ZResult::Success, true},
    // The earlier checks keep their results: the interphase check comes first.
    {"coarse device: interphase before the step balance", kCoarse,
     [](Pattern& p) {
         p.amplitude1 = 150;
         p.amplitude2 = 100;
         p.width2 = 150;
         p.interphase = 52;
     },
     ZResult::InvalidInterphase, false},
};

// Each kCheckCases entry runs as its own instance on a fresh bench.
class PatternChecks : public VirtualBench, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PatternChecks, DecideBeforeAnythingIsSent) {
    sim::StimulatorSetup setup;
    GetParam().device(setup);
    auto device = plugAndConnect(setup);
    Pattern pattern;
    GetParam().pattern(pattern);
    EXPECT_EQ(configure(stimulator, pattern), GetParam().expected);
    EXPECT_EQ(device->requests().size(), GetParam().sent ? 1u : 0u);
    if (!GetParam().sent) {
        // Only configuration 1 is checked, since every case that reaches the check uses the
        // default Config1.
        EXPECT_FALSE(device->pattern(1).defined);
    }
}

INSTANTIATE_TEST_SUITE_P(Configure, PatternChecks, ::testing::ValuesIn(kCheckCases));

class Patterns : public VirtualBench {};

// Selecting without connecting makes all three members return NotConnected, even with a null
// record or a valid id.
TEST_F(Patterns, EveryMemberNeedsAConnection) {
    plugAndSelect();
    EXPECT_EQ(configure(stimulator, Pattern{}), ZResult::NotConnected);
    EXPECT_EQ(stimulator.readStimulusPattern(nullptr, ZConfig::Config1), ZResult::NotConnected);
    EXPECT_EQ(stimulator.DisableStimulusConfiguration(1), ZResult::NotConnected);
}

TEST_F(Patterns, TravelInDeviceUnits) {
    sim::StimulatorSetup setup;
    // This device sends amplitudes in steps of 100 uA, so 250 uA becomes 2 steps and 125 uA
    // becomes 1 step.
    setup.serialNumber = 0x00010001;  // steps of 100 microamperes
    setup.softLimits.maxAmplitude = 3;
    auto device = plugAndConnect(setup);
    // 250 uA is 2 steps; 125 x 400 balances 250 x 200 in microamperes and 1 x 400
    // balances 2 x 200 in steps.
    ASSERT_EQ(stimulator.configureStimulusPattern(ZConfig::Config7, ZWFType::Waveform1, 3, 250, 125,
                                                  200, 400, 1000, 300),
              ZResult::Success);
    // Period 1000 us minus 200 + 400 + 300 leaves a gap of 100.
    const std::vector<std::uint8_t> expected{0x10, 7, 3, 1, 2, 1, 0, 200, 1, 144, 0, 100, 1, 44};
    const auto requests = device->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(payload(requests[0], 14), expected);
    // The rest of the request buffer, after the 14 payload bytes, must be zero.
    EXPECT_TRUE(std::all_of(requests[0].begin() + 15, requests[0].end(),
                            [](std::uint8_t b) { return b == 0; }));

    // Read back in caller units: the amplitudes the device really drives.
    ZStimulusConfiguration read{};
    ASSERT_EQ(stimulator.readStimulusPattern(&read, ZConfig::Config7), ZResult::Success);
    // A read sends command 0x11 followed by the configuration id.
    EXPECT_EQ(payload(device->requests()[1], 2), (std::vector<std::uint8_t>{0x11, 7}));
    EXPECT_EQ(read.waveformType, 1);
    EXPECT_EQ(read.pulses, 3);
    // The read-back amplitudes are steps times 100: 2 x 100 = 200 and 1 x 100 = 100, not the 250
    // and 125 that were asked for.
    EXPECT_EQ(read.amplitude1, 200);
    EXPECT_EQ(read.amplitude2, 100);
    EXPECT_EQ(read.width1, 200);
    EXPECT_EQ(read.width2, 400);
    EXPECT_EQ(read.interphase, 300);
    // The frequency comes back from the period, 200 + 400 + 100 + 300 = 1000 us, which gives 1000
    // Hz.
    EXPECT_EQ(read.frequency, 1000u);
}

TEST_F(Patterns, ReadBackShowsTheFrequencyTheDeviceUses) {
    auto device = plugAndConnect();
    const struct {
        std::uint32_t configured;
        std::uint32_t readBack;
    } cases[] = {{3000, 3003}, {4999, 5000}, {100, 100}, {16, 16}};
    for (const auto& c : cases) {
        Pattern pattern;
        pattern.width1 = pattern.width2 = 44;
        pattern.interphase = 53;
        pattern.frequency = c.configured;
        ASSERT_EQ(configure(stimulator, pattern), ZResult::Success) << c.configured;
        ZStimulusConfiguration read{};
        ASSERT_EQ(stimulator.readStimulusPattern(&read, ZConfig::Config1), ZResult::Success);
        EXPECT_EQ(read.frequency, c.readBack) << c.configured;
    }
}

TEST_F(Patterns, ReadChecksItsArgumentsAndKeepsTheRecordOnRefusal) {
    auto device = plugAndConnect();
    ZStimulusConfiguration read{};
    // The null check comes before the id check. The read accepts ids 0 to 15, one more than
    // configure accepts, and none of these refusals sends anything.
    EXPECT_EQ(stimulator.readStimulusPattern(nullptr, ZConfig::Config1), ZResult::NullPointer);
    EXPECT_EQ(stimulator.readStimulusPattern(&read, static_cast<ZConfig>(16)),
              ZResult::InvalidConfiguration);
    EXPECT_EQ(stimulator.readStimulusPattern(&read, static_cast<ZConfig>(-1)),
              ZResult::InvalidConfiguration);
    EXPECT_TRUE(device->requests().empty());

    // Pattern 0 is the device's own and may be read.
    ASSERT_EQ(stimulator.readStimulusPattern(&read, ZConfig::Config0), ZResult::Success);
    EXPECT_EQ(read.amplitude1, device->pattern(0).amplitude1);

    // A pattern the device does not hold: its status is returned, the record kept.
    read = ZStimulusConfiguration{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(stimulator.readStimulusPattern(&read, ZConfig::Config9),
              ZResult::ConfigurationNotDefined);
    EXPECT_EQ(std::tie(read.waveformType, read.pulses, read.amplitude1, read.amplitude2,
                       read.width1, read.width2, read.frequency, read.interphase),
              std::make_tuple(1, 2, 3, 4, 5, 6, 7U, 8));
}

TEST_F(Patterns, DeviceRefusalLeavesThePatternUnset) {
    auto device = plugAndConnect();
    // No command is set on this fault, and the configure request gets status 12, which the library
    // reports as InvalidWidth.
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::ForcedStatus;
    refusal.value = 12;
    device->injectFault(refusal);
    EXPECT_EQ(configure(stimulator, Pattern{}), ZResult::InvalidWidth);
    EXPECT_FALSE(device->pattern(1).defined);
}

TEST_F(Patterns, DisableDropsThePatternOnTheDeviceOnly) {
    auto device = plugAndConnect();
    // The ids 0 and 16 are refused locally. Only 1 to 15 reach the device.
    EXPECT_EQ(stimulator.DisableStimulusConfiguration(0), ZResult::InvalidConfiguration);
    EXPECT_EQ(stimulator.DisableStimulusConfiguration(16), ZResult::InvalidConfiguration);
    EXPECT_TRUE(device->requests().empty());

    Pattern pattern;
    pattern.configId = ZConfig::Config3;
    ASSERT_EQ(configure(stimulator, pattern), ZResult::Success);
    ASSERT_EQ(stimulator.DisableStimulusConfiguration(3), ZResult::Success);
    // The disable request is 0, 0xF7, followed by the configuration id.
    EXPECT_EQ(payload(device->requests().back(), 3), (std::vector<std::uint8_t>{0, 0xF7, 3}));
    EXPECT_FALSE(device->pattern(3).defined);
    // The object still counts it as defined, so the device is asked and refuses.
    ZStimulusConfiguration read{};
    EXPECT_EQ(stimulator.readStimulusPattern(&read, ZConfig::Config3),
              ZResult::ConfigurationNotDefined);
    // The three requests are configure, disable and the refused read.
    EXPECT_EQ(device->requests().size(), 3u);
}

}  // namespace
}  // namespace zstim::test
