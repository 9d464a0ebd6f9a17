// Device information: identity, soft limits with their checks and conversions,
// hardware values.

#include <gtest/gtest.h>

#include <vector>

#include "connection/FrequencyPeriod.h"
#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

// The conversion is 1000000 divided by the input, rounded to nearest, and it serves both
// directions. 5000 gives 200 and 200 gives 5000. 4999 gives 200.04, so 200. 1000001 gives 0.999,
// so 1. 2000001 gives 0.4999, so 0. Input 0 yields 0 rather than dividing by zero.
TEST(FrequencyPeriod, OneFormulaBothWays) {
    const struct {
        std::uint32_t in;
        std::uint32_t out;
    } cases[] = {{5000, 200}, {200, 5000}, {3, 333333}, {0, 0},       {4, 250000},
                 {3000, 333}, {333, 3003}, {4999, 200}, {1000001, 1}, {2000001, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(convertFrequencyPeriod(c.in), c.out) << c.in;
    }
}

class DeviceInfo : public VirtualBench {};

TEST_F(DeviceInfo, NeedsAConnectionBeforeARecord) {
    // The connection check comes before the pointer check: null pointers answer NotConnected here
    // and NullPointer once connected.
    EXPECT_EQ(stimulator.readDeviceInfo(nullptr), ZResult::NotConnected);
    EXPECT_EQ(stimulator.ReadHardwareValues(nullptr), ZResult::NotConnected);
    EXPECT_EQ(stimulator.stimulusMaxValues(nullptr, 1, ZOCVolt::Level5, 0, 0, 0),
              ZResult::NotConnected);
    plugAndConnect();
    EXPECT_EQ(stimulator.readDeviceInfo(nullptr), ZResult::NullPointer);
    EXPECT_EQ(stimulator.ReadHardwareValues(nullptr), ZResult::NullPointer);
    EXPECT_EQ(stimulator.stimulusMaxValues(nullptr, 2, ZOCVolt::Level5, 0, 0, 0),
              ZResult::NullPointer);
}

TEST_F(DeviceInfo, ReadsIdentityAndModules) {
    sim::StimulatorSetup setup;
    setup.serialNumber = 0x01020304;
    setup.modules.resize(3);
    setup.modules[1].status = 2;
    setup.modules[2].firmwareVersion = 0xBEEF;
    setup.hardware.moduleCount = 3;
    plugAndConnect(setup);
    ZDeviceInfo info{};
    ASSERT_EQ(stimulator.readDeviceInfo(&info), ZResult::Success);
    EXPECT_EQ(info.serialNumber, 0x01020304u);
    EXPECT_EQ(info.motherboardFirmwareVersion, setup.motherboardFirmwareVersion);
    EXPECT_EQ(info.moduleStatus[0], 1);
    EXPECT_EQ(info.moduleStatus[1], 2);
    // Module 3 lies beyond the declared count of 3 and stays 0.
    EXPECT_EQ(info.moduleStatus[3], 0);
    EXPECT_EQ(info.moduleFirmwareVersion[2], 0xBEEF);
}

TEST_F(DeviceInfo, WritingSoftLimitsSendsTheLimitsBigEndian) {
    auto device = plugAndConnect();
    ZMaximumValues values{};
    ASSERT_EQ(stimulator.stimulusMaxValues(&values, 1, ZOCVolt::Level15, 215, 950000, 5000),
              ZResult::Success);
    const auto request = device->requests().at(0);
    // After the command 0x13 come selector 1 (write), level 15, and amplitude 215 in one byte.
    // Then charge 950000 as 0x000E7EF0 and the period 200, from 5000 Hz, as 0x000000C8, both
    // big-endian. The remaining 52 bytes stay zero.
    const std::vector<std::uint8_t> expected{0x13, 0x01, 0x0F, 0xD7, 0x00, 0x0E,
                                             0x7E, 0xF0, 0x00, 0x00, 0x00, 0xC8};
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 1, request.begin() + 13), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 13, request.end()),
              std::vector<std::uint8_t>(52, 0));
    EXPECT_EQ(values.maxVoltageLevel, 15);
    EXPECT_EQ(values.maxAmplitude, 215);
    EXPECT_EQ(values.maxCharge, 950000u);
    // The record holds the frequency that was asked for, not the period that was sent.
    EXPECT_EQ(values.maxFrequency, 5000u);
}

TEST_F(DeviceInfo, WritingSoftLimitsChecksEachValueInOrder) {
    auto device = plugAndConnect();
    const struct {
        std::uint8_t readWrite;
        std::int32_t level;
        std::uint16_t amplitude;
        std::uint32_t charge;
        std::uint32_t frequency;
        ZResult expected;
    } cases[] = {
        {2, 5, 0, 0, 3, ZResult::InvalidReadWrite},  // before any level check
        {1, 5, 215, 0, 5000, ZResult::InvalidVoltage},
        {1, 16, 215, 0, 5000, ZResult::InvalidVoltage},
        {1, 6, 0, 0, 3, ZResult::InvalidAmplitude},
        {1, 6, 216, 0, 5000, ZResult::InvalidAmplitude},
        {1, 6, 215, 950001, 3, ZResult::InvalidFrequency},
        {1, 6, 215, 0, 5001, ZResult::InvalidFrequency},
        {1, 6, 215, 950001, 5000, ZResult::ChargeTooHigh},  // above the hardware's charge
    };
    // Cases run selector, level (5 and 16 fail), amplitude (0 and 216), frequency (3 and 5001),
    // then charge. A case with two bad values shows which check comes first: charge 950001 with
    // frequency 3 answers InvalidFrequency.
    for (const auto& c : cases) {
        ZMaximumValues values{};
        EXPECT_EQ(stimulator.stimulusMaxValues(&values, c.readWrite, static_cast<ZOCVolt>(c.level),
                                               c.amplitude, c.charge, c.frequency),
                  c.expected)
            << int{c.readWrite} << " " << c.level << " " << c.amplitude << " " << c.charge << " "
            << c.frequency;
    }
    // Every rejection happens before any request is sent.
    EXPECT_TRUE(device->requests().empty());
}

TEST_F(DeviceInfo, SoftLimitsAreStoredOnlyWhenTheDeviceAccepts) {
    auto device = plugAndConnect();
    ZMaximumValues values{};
    ASSERT_EQ(stimulator.stimulusMaxValues(&values, 1, ZOCVolt::Level10, 100, 5000, 1000),
              ZResult::Success);
    EXPECT_EQ(values.maxFrequency, 1000u);
    EXPECT_EQ(values.maxAmplitude, 100);

    sim::Fault refuse;
    refuse.kind = sim::FaultKind::ForcedStatus;
    refuse.value = 8;
    // Status 8 forced on the device's answer surfaces as InvalidVoltage.
    device->injectFault(refuse);
    ZMaximumValues refused{};
    EXPECT_EQ(stimulator.stimulusMaxValues(&refused, 1, ZOCVolt::Level12, 150, 5000, 2000),
              ZResult::InvalidVoltage);
    // A read answers the limits that the accepted write left.
    ASSERT_EQ(stimulator.stimulusMaxValues(&values, 0, ZOCVolt::Level0, 0, 0, 0), ZResult::Success);
    // Level 10 and amplitude 100 from the accepted write remain, so the refused level 12 and
    // amplitude 150 were never cached.
    EXPECT_EQ(values.maxVoltageLevel, 10);
    EXPECT_EQ(values.maxAmplitude, 100);
}

TEST_F(DeviceInfo, DeviceTypeOneSendsAndReadsAmplitudeInHundreds) {
    sim::StimulatorSetup setup;
    setup.serialNumber = 0x00010001;
    setup.hardware.maxAmplitude = 3;
    auto device = plugAndConnect(setup);
    ZMaximumValues values{};
    ASSERT_EQ(stimulator.stimulusMaxValues(&values, 1, ZOCVolt::Level15, 250, 100, 5000),
              ZResult::Success);
    // On device type one, 250 goes out as 2 steps of 100, dropping the remaining 50, and the
    // record reports 200.
    EXPECT_EQ(test::requestByte(device->requests().at(0), 3), 2);
    EXPECT_EQ(values.maxAmplitude, 200);
    // Below one step is no amplitude at all.
    EXPECT_EQ(stimulator.stimulusMaxValues(&values, 1, ZOCVolt::Level15, 99, 100, 5000),
              ZResult::InvalidAmplitude);
}

TEST_F(DeviceInfo, PeriodZeroReadsAsFrequencyZero) {
    sim::StimulatorSetup setup;
    setup.softLimits.period = 0;
    plugAndConnect(setup);
    ZMaximumValues values{};
    ASSERT_EQ(stimulator.stimulusMaxValues(&values, 0, ZOCVolt::Level0, 0, 0, 0), ZResult::Success);
    // Period 0 converts to 0 Hz, matching the 0-to-0 case of the conversion.
    EXPECT_EQ(values.maxFrequency, 0u);
}

TEST_F(DeviceInfo, HardwareValuesAreZeroedThenFilled) {
    sim::StimulatorSetup setup;
    setup.hardware.moduleCount = 16;
    setup.hardware.minVoltageLevel = 6;
    setup.hardware.shortestPeriod = 3;
    plugAndConnect(setup);
    ZReadHardwareValuesOutput hardware{};
    ASSERT_EQ(stimulator.ReadHardwareValues(&hardware), ZResult::Success);
    EXPECT_EQ(hardware.moduleCount, 16);
    EXPECT_EQ(hardware.minHardVoltageLevel, 6);
    // Shortest period 3 gives 1000000 / 3 = 333333 Hz, while the 4 Hz minimum is the default
    // setup's.
    EXPECT_EQ(hardware.maxHardFrequency, 333333u);
    EXPECT_EQ(hardware.minHardFrequency, 4u);

    auto device = bus.devices().at(0);
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::ForcedStatus;
    refuse.value = 2;
    device->injectFault(refuse);
    ZReadHardwareValuesOutput refused{};
    // 77 is a marker: the member zeroes the record before the request, so after the status-2
    // refusal it reads 0.
    refused.maxHardCharge = 77;
    EXPECT_EQ(stimulator.ReadHardwareValues(&refused), ZResult::DeviceStatus2);
    EXPECT_EQ(refused.maxHardCharge, 0u);
}

}  // namespace
}  // namespace zstim::test
