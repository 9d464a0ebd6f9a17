// The firmware model: every command family answered from the device's own state,
// and the device's own refusals, driven through the HID seam.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/SimHarness.h"

namespace zstim::sim::test {
namespace {

// Builds a soft-limit request: command 0x13, the read/write flag, level and amplitude, then charge
// and period as four bytes each, most significant first, twelve bytes in all. A period of 1000
// becomes 0, 0, 3, 0xE8, and the answers carry these values back, read with be32 at offsets 4 and
// 8.
Bytes softLimitRequest(std::uint8_t readWrite, std::uint8_t level, std::uint8_t amplitude,
                       std::uint32_t charge, std::uint32_t period) {
    Bytes request{0x13, readWrite, level, amplitude};
    for (const std::uint32_t value : {charge, period}) {
        // Shifts of 24, 16, 8 and 0 take the bytes from the top down, and the cast keeps only the
        // low eight bits of each shift.
        for (int shift = 24; shift >= 0; shift -= 8) {
            request.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return request;
}

// Empty fixture: each test builds its own StimulatorSetup, plugs it in, and then inspects the
// model through device.
class Firmware : public SimBench {};

TEST_F(Firmware, DeviceInfoReportsIdentityAndModulePositions) {
    StimulatorSetup setup;
    // The leading spaces and zeros in the serial string still yield the number 123 at bytes 2 to 5
    // of the answer.
    setup.serialString = L"  00123";
    setup.motherboardFirmwareVersion = 0x0601;
    setup.protocolVersion = 0x0204;
    setup.modules.resize(17);  // one more than the device has room for
    setup.modules[3].status = 2;
    setup.modules[15].firmwareVersion = 0x0909;
    setup.modules[16].status = 2;
    auto handle = plugAndOpen(setup);
    const Bytes info = transact(*handle, {0x0D});
    ASSERT_EQ(info.size(), 64u);
    EXPECT_EQ(info[0], 0x0D);
    EXPECT_EQ(info[1], 1);
    EXPECT_EQ(be32(info, 2), 123u);
    EXPECT_EQ(be16(info, 6), 0x0601);
    EXPECT_EQ(be16(info, 8), 0x0204);
    // Module records are three bytes each from offset 10: a status byte, then a 16-bit firmware
    // version. Position 3 therefore has its status at byte 19, and position 15 has its version at
    // bytes 56 and 57.
    EXPECT_EQ(info[10 + 3 * 3], 2);
    // Position 15 keeps the status of an untouched ModuleSetup, 1, because status 2 was set only
    // on positions 3 and 16.
    EXPECT_EQ(info[10 + 3 * 15], 1);
    EXPECT_EQ(be16(info, 11 + 3 * 15), 0x0909);
    // Sixteen records end at byte 10 + 3 * 16 = 58, so the seventeenth module adds nothing and the
    // last six bytes of the 64-byte answer stay zero.
    EXPECT_EQ(Bytes(info.begin() + 58, info.end()), Bytes(6, 0));

    // Positions the setup leaves out have no module; an explicit serial number wins.
    StimulatorSetup few;
    few.serialNumber = 0x00010007;
    few.modules.resize(2);
    auto fewHandle = plugAndOpen(few);
    const Bytes fewInfo = transact(*fewHandle, {0x0D});
    EXPECT_EQ(be32(fewInfo, 2), 0x00010007u);
    // Position 1 reports status 1 as a fitted module, while position 2 lies past the two set up
    // and reports status 0 with version 0.
    EXPECT_EQ(fewInfo[10 + 3 * 1], 1);
    EXPECT_EQ(fewInfo[10 + 3 * 2], 0);
    EXPECT_EQ(be16(fewInfo, 11 + 3 * 2), 0);
    // The model's own state agrees with the answer for the empty position.
    EXPECT_EQ(device->moduleStatus(2), 0);
}

TEST_F(Firmware, HardwareValuesAndSoftLimits) {
    StimulatorSetup setup;
    setup.hardware.moduleCount = 12;
    setup.hardware.maxCharge = 123456;
    setup.hardware.shortestPeriod = 250;
    setup.hardware.maxWidth = 1000;
    setup.hardware.maxInterphase = 2000;
    auto handle = plugAndOpen(setup);

    // Maintenance command 0x00 with subcommand 0xF8 reads the hardware values. The answer is 64
    // bytes, with the command echoed at byte 0 and status 1 at byte 1.
    const Bytes hardware = transact(*handle, {0x00, 0xF8});
    ASSERT_EQ(hardware.size(), 64u);
    EXPECT_EQ(hardware[0], 0x00);
    EXPECT_EQ(hardware[1], 1);
    // Byte 2 carries the module count from the setup. The 15, 7 and 215 that follow are not set by
    // this setup, and the refusals below at level 16 and amplitude 216 sit one step past 15 and
    // 215.
    EXPECT_EQ(Bytes(hardware.begin() + 2, hardware.begin() + 6), (Bytes{12, 15, 7, 215}));
    EXPECT_EQ(be32(hardware, 6), 123456u);
    EXPECT_EQ(be32(hardware, 10), 250u);
    // The bound of 250000 is not set here either. A period of 250001 is refused with status 29, as
    // is 249, one below the shortest period of 250 set above.
    EXPECT_EQ(be32(hardware, 14), 250000u);
    EXPECT_EQ(be16(hardware, 18), 1000);
    EXPECT_EQ(be16(hardware, 20), 2000);

    // A write answers the limits it left; a later read sees them.
    const Bytes written = transact(*handle, softLimitRequest(1, 10, 100, 5000, 1000));
    EXPECT_EQ(written[1], 1);
    // A read passes flag 0 with all other fields zero, and the answer carries the stored limits
    // instead of the request's values.
    const Bytes read = transact(*handle, softLimitRequest(0, 0, 0, 0, 0));
    // Bytes 1 to 3 hold status, level and amplitude, with charge and period following at offsets 4
    // and 8.
    EXPECT_EQ(Bytes(read.begin() + 1, read.begin() + 4), (Bytes{1, 10, 100}));
    EXPECT_EQ(be32(read, 4), 5000u);
    EXPECT_EQ(be32(read, 8), 1000u);

    const struct {
        Bytes request;
        int status;
    } refusals[] = {
        {softLimitRequest(2, 10, 100, 5000, 1000), 7},  // neither read nor write
        {softLimitRequest(1, 5, 100, 5000, 1000), 8},   // below the lowest level
        {softLimitRequest(1, 16, 100, 5000, 1000), 8},  // above the highest level
        {softLimitRequest(1, 10, 0, 5000, 1000), 9},    // no amplitude
        {softLimitRequest(1, 10, 216, 5000, 1000), 9},  // beyond the hardware
        {softLimitRequest(1, 10, 100, 5000, 249), 29},  // faster than the hardware
        {softLimitRequest(1, 10, 100, 5000, 250001), 29},
    };
    // Every refusal is sent after the successful write, so each is judged against a device holding
    // level 10, amplitude 100, charge 5000 and period 1000.
    for (const auto& c : refusals) {
        EXPECT_EQ(statusOf(*handle, c.request), c.status) << int{c.request[1]};
    }
    // A byte-for-byte equal read shows that none of the seven refused writes changed a stored
    // limit.
    EXPECT_EQ(transact(*handle, softLimitRequest(0, 0, 0, 0, 0)), read);

    // The level limit spans 6 to 15, also below the hardware's lowest level (7).
    for (const std::uint8_t level : {std::uint8_t{6}, std::uint8_t{15}}) {
        EXPECT_EQ(statusOf(*handle, softLimitRequest(1, level, 100, 5000, 1000)), 1) << int{level};
        // Byte 2 of the following read holds the level just written, so 6 and then 15 become the
        // stored level.
        EXPECT_EQ(transact(*handle, softLimitRequest(0, 0, 0, 0, 0)).at(2), level);
    }
}

TEST_F(Firmware, EepromIsReadInFiveBlocksWrittenByByteAndErasedToLocked) {
    StimulatorSetup setup;
    // The EEPROM is filled with a ramp, byte i holding i, so any byte the model places or
    // overwrites stands out.
    for (std::size_t i = 0; i < setup.eeprom.size(); ++i) {
        setup.eeprom[i] = static_cast<std::uint8_t>(i);
    }
    // The setup's safety byte lands at address 243 and a zero at 244, replacing the ramp there, as
    // the expected image below shows.
    setup.safetyDisabledByte = 1;
    auto handle = plugAndOpen(setup);
    // Subcommand 0xF0 writes one byte: address 100 gets 0xAB.
    ASSERT_EQ(statusOf(*handle, {0x00, 0xF0, 100, 0xAB}), 1);

    const auto readAll = [&] {
        Bytes contents;
        // Subcommands 0xF1 to 0xF5 each return one block after the echo and status bytes: 32 bytes
        // from the first and 56 from each of the other four, 32 + 4 * 56 = 256 bytes in all.
        for (std::uint8_t sub = 0xF1; sub <= 0xF5; ++sub) {
            const Bytes block = transact(*handle, {0x00, sub});
            EXPECT_EQ(block[0], 0x00);
            EXPECT_EQ(block[1], 1);
            const std::ptrdiff_t length = sub == 0xF1 ? 32 : 56;
            contents.insert(contents.end(), block.begin() + 2, block.begin() + 2 + length);
        }
        return contents;
    };
    Bytes expected(256);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<std::uint8_t>(i);
    }
    expected[100] = 0xAB;
    expected[243] = 1;
    expected[244] = 0;
    EXPECT_EQ(readAll(), expected);
    // The model's internal image must match what the host reads over the wire.
    const auto inside = device->eeprom();
    EXPECT_EQ(Bytes(inside.begin(), inside.end()), expected);

    // An erased device is locked: it refuses to stimulate until byte 244 is 0 again.
    ASSERT_EQ(statusOf(*handle, {0x00, 0xF6}), 1);
    EXPECT_EQ(readAll(), Bytes(256, 0xFF));
    // Arming trigger mode 1 with command 0x15 is refused with status 31 while locked.
    EXPECT_EQ(statusOf(*handle, {0x15, 1}), 31);
    // Writing 0 to byte 244 alone is enough to make arming succeed again.
    ASSERT_EQ(statusOf(*handle, {0x00, 0xF0, 244, 0}), 1);
    EXPECT_EQ(statusOf(*handle, {0x15, 1}), 1);
}

TEST_F(Firmware, TestPatternZeroFollowsTheAmplitudeStep) {
    const struct {
        std::uint32_t serial;
        std::uint8_t amplitude;
    } cases[] = {{0x00000001, 100}, {0x00010001, 1}};
    // The two serials differ only in their upper 16 bits, and pattern 0 reports amplitude 100 for
    // the first and 1 for the second.
    for (const auto& c : cases) {
        StimulatorSetup setup;
        setup.serialNumber = c.serial;
        auto handle = plugAndOpen(setup);
        // Command 0x11 reads a stored pattern; slot 0 answers on a freshly opened device without
        // any configure.
        const Bytes pattern = transact(*handle, {0x11, 0});
        EXPECT_EQ(pattern[1], 1);
        EXPECT_EQ(pattern[2], 1);  // one pulse
        EXPECT_EQ(pattern[4], c.amplitude);
        EXPECT_EQ(pattern[5], c.amplitude);
        EXPECT_EQ(be16(pattern, 6), 100);
        EXPECT_EQ(be16(pattern, 8), 100);
        EXPECT_GE(be16(pattern, 10), 53);
        EXPECT_GE(be16(pattern, 12), 53);
        // The test pattern belongs to the device.
        EXPECT_EQ(statusOf(*handle, {0x00, 0xF7, 0}), 5);
        // Slot 0 is refused with status 5 both for dropping with 0xF7 and for configuring, the
        // same status a slot of 16 gets.
        EXPECT_EQ(statusOf(*handle, configureRequest({.id = 0})), 5);
    }
}

TEST_F(Firmware, PatternsAreStoredReadBackAndDropped) {
    auto handle = plugAndOpen();
    // Before any configure, reading slot 1 is refused with status 21.
    EXPECT_EQ(statusOf(*handle, {0x11, 1}), 21);
    // A configure with default fields stores slot 1, the slot read back below.
    ASSERT_EQ(statusOf(*handle, configureRequest({})), 1);
    const Bytes read = transact(*handle, {0x11, 1});
    EXPECT_EQ(Bytes(read.begin() + 1, read.begin() + 14),
              (Bytes{1, 2, 1, 100, 50, 0, 100, 0, 200, 1, 0xF4, 0, 60}));
    const PatternState stored = device->pattern(1);
    EXPECT_TRUE(stored.defined);
    EXPECT_EQ(stored.gap, 500);

    // Slot 16 is out of range for both reading and dropping, with status 5.
    EXPECT_EQ(statusOf(*handle, {0x11, 16}), 5);
    EXPECT_EQ(statusOf(*handle, {0x00, 0xF7, 16}), 5);
    // Dropping slot 1 with 0xF7 makes a read answer 21 again, as before the configure.
    ASSERT_EQ(statusOf(*handle, {0x00, 0xF7, 1}), 1);
    EXPECT_EQ(statusOf(*handle, {0x11, 1}), 21);
    EXPECT_FALSE(device->pattern(1).defined);
}

TEST_F(Firmware, ConfigureRefusesWhatTheDeviceCannotOrMayNotDo) {
    StimulatorSetup setup;
    setup.softLimits.maxAmplitude = 120;
    setup.softLimits.period = 400;
    auto strict = plugAndOpen(setup);
    // Kept before the second plugAndOpen, after which device names the relaxed model; the final
    // check needs the strict one.
    auto strictDevice = device;
    // The relaxed device shares the soft limits above and differs only in its safety byte.
    setup.safetyDisabledByte = 1;
    auto relaxed = plugAndOpen(setup);

    const PatternFields ok{.amplitude1 = 100, .amplitude2 = 100, .width1 = 100, .width2 = 100};
    // Returns a copy of ok with the lambda's change applied, so each case departs from the
    // accepted pattern only in the fields it touches.
    const auto with = [&ok](auto change) {
        PatternFields p = ok;
        change(p);
        return p;
    };
    const struct {
        const char* what;
        PatternFields pattern;
        int strictStatus;
        int relaxedStatus;
    } cases[] = {
        {"accepted", ok, 1, 1},
        {"slot 16", with([](auto& p) { p.id = 16; }), 5, 5},
        {"waveform 2", with([](auto& p) { p.waveform = 2; }), 10, 10},
        {"no pulses", with([](auto& p) { p.pulses = 0; }), 11, 11},
        {"no amplitude", with([](auto& p) { p.amplitude2 = 0; }), 9, 9},
        {"beyond hardware", with([](auto& p) { p.amplitude1 = 216; }), 9, 9},
        {"width 43", with([](auto& p) { p.width1 = 43; }), 12, 12},
        {"interphase 52", with([](auto& p) { p.interphase = 52; }), 14, 14},
        {"gap 52", with([](auto& p) { p.gap = 52; }), 29, 29},
        {"unbalanced", with([](auto& p) { p.amplitude2 = 51; }), 22, 1},
        {"charge", with([](auto& p) { p.width1 = p.width2 = 10000; }), 23, 1},
        {"soft amplitude", with([](auto& p) { p.amplitude1 = p.amplitude2 = 121; }), 24, 1},
        {"soft frequency", with([](auto& p) { p.gap = 53; }), 30, 1},
    };
    // Hard checks answer the same on both devices. The balance, charge and soft-limit checks
    // refuse only on the strict device and answer 1 on the relaxed one, even though both carry
    // maxAmplitude 120 and period 400.
    for (const auto& c : cases) {
        EXPECT_EQ(statusOf(*strict, configureRequest(c.pattern)), c.strictStatus) << c.what;
        EXPECT_EQ(statusOf(*relaxed, configureRequest(c.pattern)), c.relaxedStatus) << c.what;
    }
    // The last refusal left the accepted pattern in place.
    EXPECT_EQ(strictDevice->pattern(1).gap, ok.gap);
}

TEST_F(Firmware, ModulesSwitchOnlyBetweenEnabledAndDisabled) {
    StimulatorSetup setup;
    // Four modules with default status are all enabled, so position 2 starts enabled.
    setup.modules.resize(4);
    auto handle = plugAndOpen(setup);
    const struct {
        Bytes request;
        int status;
        std::uint8_t moduleTwoAfter;
    } steps[] = {
        {{0x0E, 2}, 28, 1},                       // already enabled
        {{0x0F, 2}, 1, 2},  {{0x0F, 2}, 27, 2},   // already disabled
        {{0x0E, 2}, 1, 1},  {{0x0E, 16}, 18, 1},  // no such position
        {{0x0F, 5}, 16, 1},                       // nothing fitted there
    };
    // Steps run in order on one device, and each refusal leaves position 2 as the preceding step
    // left it.
    for (const auto& s : steps) {
        // Both request bytes are printed, since the command byte alone repeats across steps.
        EXPECT_EQ(statusOf(*handle, s.request), s.status) << int{s.request[0]} << int{s.request[1]};
        EXPECT_EQ(device->moduleStatus(2), s.moduleTwoAfter);
    }
}

TEST_F(Firmware, OutputVoltageLevelIsReadAndSetWithinTheLimits) {
    StimulatorSetup setup;
    setup.softLimits.maxVoltageLevel = 12;
    auto handle = plugAndOpen(setup);
    // Command 0x0C with flag 0 reads the level; flag 1 writes the level given in the third byte.
    const Bytes initial = transact(*handle, {0x0C, 0, 0});
    EXPECT_EQ(initial[1], 1);
    EXPECT_EQ(device->outputVoltageLevel(), 7);  // powers up at the lowest level

    const Bytes raised = transact(*handle, {0x0C, 1, 12});
    EXPECT_EQ(raised[1], 1);
    EXPECT_EQ(device->outputVoltageLevel(), 12);
    // Bytes 2 and 3 of the answer rise with the level, from the value at level 7 to the value at
    // level 12.
    EXPECT_GT(be16(raised, 2), be16(initial, 2));
    // A read after the write returns the write's whole answer unchanged.
    EXPECT_EQ(transact(*handle, {0x0C, 0, 0}), raised);

    const struct {
        Bytes request;
        int status;
    } refusals[] = {{{0x0C, 2, 10}, 7}, {{0x0C, 1, 6}, 8}, {{0x0C, 1, 16}, 8}, {{0x0C, 1, 13}, 26}};
    for (const auto& c : refusals) {
        EXPECT_EQ(statusOf(*handle, c.request), c.status) << int{c.request[2]};
    }
    // None of the refusals moved the level from 12.
    EXPECT_EQ(device->outputVoltageLevel(), 12);
}

// The host grades a measurement as its self-test does: baseline samples near 0 and
// each phase voltage within 0.8 to 1.2 of the phase amplitude in microamperes.
bool passesSelfTest(const Bytes& answer, int amplitude) {
    // Reads sample k as a signed 16-bit value at offset 2 + 2k, divides it by 1000, and rounds to
    // hundredths by adding 0.5 and truncating toward zero. It then multiplies by 10, so raw 10000
    // gives 100 and raw 94 gives 9.9, truncated to 9, hence 0.9, inside the near-zero band.
    const auto scaled = [&answer](std::size_t k) {
        const auto v = static_cast<std::int16_t>(be16(answer, 2 + 2 * k));
        return std::trunc(v / 1000.0 * 100 + 0.5) / 100 * 10;
    };
    // Divides the scaled voltage by the amplitude and rounds to hundredths the same way before
    // taking the absolute value, so a second phase of raw -10000 against amplitude 100 gives a
    // ratio of 1.0.
    const auto ratio = [amplitude](double s) {
        return std::fabs(std::trunc(s / amplitude * 100 + 0.5) / 100);
    };
    const auto near0 = [](double s) { return s > -1 && s < 1; };
    const auto good = [](double r) { return r >= 0.8 && r <= 1.2; };
    // Samples 0 and 2 are baseline and interphase, and 1 and 3 are the phases; any one outside its
    // band fails the whole grade.
    return near0(scaled(0)) && near0(scaled(2)) && good(ratio(scaled(1))) && good(ratio(scaled(3)));
}

TEST_F(Firmware, MeasurementOfTheTestPatternGradesModules) {
    const struct {
        std::uint32_t serial;
        bool faulty;
        bool passes;
    } cases[] = {{1, false, true}, {0x00010001, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        StimulatorSetup setup;
        setup.serialNumber = c.serial;
        // Only position 4, the one measured, is marked faulty, and only that case must fail the
        // grade.
        setup.modules[4].faulty = c.faulty;
        auto handle = plugAndOpen(setup);
        // Command 0x02 takes the module position in byte 1 and the channel in byte 2; every case
        // is graded against amplitude 100.
        const Bytes answer = transact(*handle, {0x02, 4, 0});
        ASSERT_EQ(answer[1], 1);
        EXPECT_EQ(passesSelfTest(answer, 100), c.passes) << c.serial << c.faulty;
    }
}

TEST_F(Firmware, MeasurementRefusals) {
    StimulatorSetup setup;
    setup.modules.resize(3);
    setup.modules[1].status = 2;
    auto handle = plugAndOpen(setup);
    // The locked device reuses the same modules, so the lock alone sets it apart.
    setup.lockByte = 1;
    auto locked = plugAndOpen(setup);
    // Position 16 is refused with 16, the same status as the empty position 5 below.
    EXPECT_EQ(statusOf(*handle, {0x02, 16, 0}), 16);
    // Channel 97 is refused with status 4, as it is for stimulation.
    EXPECT_EQ(statusOf(*handle, {0x02, 0, 97}), 4);
    EXPECT_EQ(statusOf(*handle, {0x02, 5, 0}), 16);  // absent
    EXPECT_EQ(statusOf(*handle, {0x02, 1, 0}), 2);   // disabled
    // On the locked device even position 0, which is fitted and enabled, is refused with 31.
    EXPECT_EQ(statusOf(*locked, {0x02, 0, 0}), 31);
}

TEST_F(Firmware, ImmediateStimulationChecksAndCounts) {
    StimulatorSetup setup;
    setup.modules.resize(3);
    setup.modules[2].status = 2;  // two enabled modules
    auto handle = plugAndOpen(setup);
    // Slot 1 is configured so accepted requests have a pattern to play; slot 2 stays undefined for
    // the status 21 cases.
    ASSERT_EQ(statusOf(*handle, configureRequest({})), 1);
    // In group requests the count byte sits at offset 5. Counts 0 and 17 are refused with 6, and a
    // count of 3 exceeds the two enabled modules with 17. Channel 5 given twice is refused with
    // 19, while each pair otherwise meets the same channel and slot checks as a single
    // stimulation.
    const struct {
        Bytes request;
        int status;
    } cases[] = {
        {{0x01, 5, 1}, 1},
        {{0x01, 97, 1}, 4},
        {{0x01, 5, 0}, 5},
        {{0x01, 5, 16}, 5},
        {{0x01, 5, 2}, 21},
        // group begun and delivered once: begin flag, play flag, times (2 bytes),
        // count, then channel and pattern pairs
        {{0x14, 1, 1, 0, 1, 2, 5, 1, 6, 0}, 1},
        {{0x14, 1, 1, 0, 1, 2, 0, 1, 0, 1}, 1},  // channel 0 may repeat
        {{0x14, 1, 1, 0, 1, 0}, 6},
        {{0x14, 1, 1, 0, 1, 17}, 6},
        {{0x14, 1, 1, 0, 1, 3, 5, 1, 6, 1, 7, 1}, 17},
        {{0x14, 1, 1, 0, 1, 2, 5, 1, 97, 1}, 4},
        {{0x14, 1, 1, 0, 1, 2, 5, 1, 6, 16}, 5},
        {{0x14, 1, 1, 0, 1, 2, 5, 1, 6, 2}, 21},
        {{0x14, 1, 1, 0, 1, 2, 5, 1, 5, 0}, 19},
    };
    // Tallies the cases answered 1; the model's stimulationCount must rise by one per accepted
    // request, single or group, and stay put on every refusal.
    std::uint32_t accepted = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(statusOf(*handle, c.request), c.status)
            << int{c.request[0]} << " " << int{c.request[1]};
        accepted += c.status == 1 ? 1 : 0;
        EXPECT_EQ(device->stimulationCount(), accepted);
    }

    // The same setup plus a lock, on which neither a single nor a group stimulation is accepted.
    setup.lockByte = 1;
    auto locked = plugAndOpen(setup);
    EXPECT_EQ(statusOf(*locked, {0x01, 5, 1}), 31);
    EXPECT_EQ(statusOf(*locked, {0x14, 0, 0, 0, 0, 1, 5, 0}), 31);
    // device now names the locked model, whose count never left 0.
    EXPECT_EQ(device->stimulationCount(), 0u);
}

TEST_F(Firmware, SequencePlayerMovesThroughItsStates) {
    StimulatorSetup setup;
    setup.modules.resize(2);
    setup.clock = std::make_shared<VirtualClock>();  // stands still: a playback stays under way
    auto handle = plugAndOpen(setup);
    ASSERT_EQ(statusOf(*handle, configureRequest({})), 1);
    // Command 0x12 reports the player state at byte 2, compared with the numeric value of
    // PlayerState.
    const auto state = [&] { return transact(*handle, {0x12})[2]; };
    const struct {
        Bytes request;
        int status;
        PlayerState after;
    } steps[] = {
        {{0x09, 0, 1}, 2, PlayerState::Empty},     // nothing to play
        {{0x04, 5, 1}, 2, PlayerState::Empty},     // not programming
        {{0x05, 1, 0xF4}, 1, PlayerState::Empty},  // a wait outside a sequence just waits
        {{0x03}, 1, PlayerState::Programming},
        {{0x04, 5, 1}, 1, PlayerState::Programming},
        {{0x04, 5, 2}, 21, PlayerState::Programming},
        {{0x05, 0, 10}, 1, PlayerState::Programming},
        {{0x06}, 1, PlayerState::Programming},
        {{0x04, 6, 1}, 1, PlayerState::Programming},
        {{0x04, 6, 1}, 19, PlayerState::Programming},  // one module per channel
        {{0x04, 7, 1}, 1, PlayerState::Programming},
        {{0x04, 8, 1}, 17, PlayerState::Programming},  // one step per enabled module
        {{0x07}, 1, PlayerState::Programming},
        {{0x09, 0, 1}, 2, PlayerState::Programming},
        {{0x08}, 1, PlayerState::Ready},
        {{0x08}, 2, PlayerState::Ready},
        {{0x0B}, 2, PlayerState::Ready},
        {{0x09, 0, 3}, 1, PlayerState::Playing},
        {{0x09, 0, 3}, 2, PlayerState::Playing},  // already playing
        {{0x0B}, 1, PlayerState::Paused},
        {{0x09, 0, 3}, 1, PlayerState::Playing},
        {{0x0A}, 1, PlayerState::Stopped},
        {{0x0B}, 2, PlayerState::Stopped},
        {{0x09, 0, 1}, 1, PlayerState::Playing},
    };
    // The steps show that 0x08 moves Programming to Ready once and is refused a second time. 0x09
    // starts from Ready, Paused or Stopped but not while Playing, and 0x0B pauses only a playback
    // under way; each step is checked through both the wire and the model.
    for (const auto& s : steps) {
        EXPECT_EQ(statusOf(*handle, s.request), s.status) << int{s.request[0]};
        EXPECT_EQ(state(), static_cast<std::uint8_t>(s.after)) << int{s.request[0]};
        EXPECT_EQ(device->playerState(), s.after);
    }
    // Only accepted steps between 0x03 and 0x08 are stored: the wait sent before 0x03 and the
    // refused 0x04 steps are absent, and 0x03 and 0x08 themselves are not kept.
    const std::vector<Bytes> expected{{0x04, 5, 1}, {0x05, 0, 10}, {0x06},
                                      {0x04, 6, 1}, {0x04, 7, 1},  {0x07}};
    const auto stored = device->sequence();
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Bytes step = expected[i];
        // Stored steps are full 64-byte reports, so each expected request is padded with zeros
        // before the comparison.
        step.resize(64, 0);
        EXPECT_EQ(stored[i], step) << i;
    }
    // A new sequence replaces the stored one.
    ASSERT_EQ(statusOf(*handle, {0x03}), 1);
    EXPECT_TRUE(device->sequence().empty());
}

TEST_F(Firmware, LockedDeviceIsProgrammedAndStoppedButDoesNotStart) {
    StimulatorSetup setup;
    // A lock byte of 3 locks the device as well as 1 does.
    setup.lockByte = 3;
    auto handle = plugAndOpen(setup);
    // Opening a sequence, adding a wait and closing it with 0x08 are all accepted while locked.
    for (const Bytes& request : {Bytes{0x03}, Bytes{0x05, 0, 10}, Bytes{0x08}}) {
        EXPECT_EQ(statusOf(*handle, request), 1) << int{request[0]};
    }
    // Starting, pausing and arming are each refused with 31.
    EXPECT_EQ(statusOf(*handle, {0x09, 0, 1}), 31);
    EXPECT_EQ(statusOf(*handle, {0x0B}), 31);
    EXPECT_EQ(statusOf(*handle, {0x15, 1}), 31);
    // Stopping and disarming stay allowed, and stopping from Ready leaves the player Stopped.
    EXPECT_EQ(statusOf(*handle, {0x0A}), 1);
    EXPECT_EQ(statusOf(*handle, {0x16}), 1);
    EXPECT_EQ(device->playerState(), PlayerState::Stopped);
}

TEST_F(Firmware, TriggerModeIsArmedAndDisarmed) {
    auto handle = plugAndOpen();
    // Modes 0 and 4 are refused with status 3 and leave the mode at 0.
    EXPECT_EQ(statusOf(*handle, {0x15, 0}), 3);
    EXPECT_EQ(statusOf(*handle, {0x15, 4}), 3);
    EXPECT_EQ(device->triggerMode(), 0);
    // Mode 2 arms, and command 0x16 disarms back to 0.
    EXPECT_EQ(statusOf(*handle, {0x15, 2}), 1);
    EXPECT_EQ(device->triggerMode(), 2);
    EXPECT_EQ(statusOf(*handle, {0x16}), 1);
    EXPECT_EQ(device->triggerMode(), 0);
}

TEST_F(Firmware, UnknownCommandsAreEchoedWithFailure) {
    auto handle = plugAndOpen();
    // An unknown command is answered with its own command byte and status 0.
    const Bytes unknown = transact(*handle, {0x17, 1});
    EXPECT_EQ(unknown[0], 0x17);
    EXPECT_EQ(unknown[1], 0);
    // An unknown maintenance subcommand answers with the maintenance byte 0x00 and status 0.
    const Bytes unknownMaintenance = transact(*handle, {0x00, 0xF9});
    EXPECT_EQ(unknownMaintenance[0], 0x00);
    EXPECT_EQ(unknownMaintenance[1], 0);
}

}  // namespace
}  // namespace zstim::sim::test
