// Switching current modules and remapping electrodes to device channels.

#include <gtest/gtest.h>

#include <vector>

#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

// The fixture probes how many enabled modules the library counts, using group stimulation as the
// probe.
class Modules : public VirtualBench {
protected:
    // The enabled-module count is what bounds a group: a group of n pairs
    // passes the library's checks exactly when n modules are counted.
    bool groupOfFits(std::uint8_t count) {
        // Electrodes 1 to count each get pattern 1. Any result other than TooFewEnabledModules,
        // including other errors, counts as fitting.
        ZGroupStimulus group{};
        for (std::uint8_t i = 0; i < count; ++i) {
            group.electrode[i] = static_cast<std::uint8_t>(i + 1);
            group.pattern[i] = 1;
        }
        return stimulator.groupStimulus(1, 1, 1, count, &group) != ZResult::TooFewEnabledModules;
    }
};

TEST_F(Modules, NumbersOneToSixteenNameIndexesZeroToFifteen) {
    auto device = plugAndConnect();
    // Numbers 0, 17 and 255 lie outside 1 to 16 and are refused before any request, as the empty
    // log below confirms.
    for (const int module : {0, 17, 255}) {
        EXPECT_EQ(stimulator.enableModule(static_cast<std::uint8_t>(module)),
                  ZResult::InvalidModuleNumber)
            << module;
        EXPECT_EQ(stimulator.disableModule(static_cast<std::uint8_t>(module)),
                  ZResult::InvalidModuleNumber)
            << module;
    }
    EXPECT_TRUE(device->requests().empty());
    ASSERT_EQ(stimulator.disableModule(16), ZResult::Success);
    ASSERT_EQ(stimulator.enableModule(16), ZResult::Success);
    ASSERT_EQ(device->requests().size(), 2u);
    // Module number 16 goes on the wire as index 15, with 0x0F to disable and 0x0E to enable.
    EXPECT_EQ(requestByte(device->requests()[0], 0), 0x0F);
    EXPECT_EQ(requestByte(device->requests()[0], 1), 15);
    EXPECT_EQ(requestByte(device->requests()[1], 0), 0x0E);
    EXPECT_EQ(requestByte(device->requests()[1], 1), 15);
    // After disconnecting, both members return NotConnected.
    stimulator.disconnect();
    EXPECT_EQ(stimulator.enableModule(1), ZResult::NotConnected);
    EXPECT_EQ(stimulator.disableModule(1), ZResult::NotConnected);
}

TEST_F(Modules, StateAndCountFollowTheDevice) {
    sim::StimulatorSetup setup;
    // Four positions with index 2 disabled leave three modules counted, so a group of three fits
    // and a group of four does not.
    setup.modules.assign(4, sim::ModuleSetup{});
    setup.modules[2].status = 2;
    setup.hardware.moduleCount = 4;
    auto device = plugAndConnect(setup);
    EXPECT_TRUE(groupOfFits(3));
    EXPECT_FALSE(groupOfFits(4));

    // Already in the state asked for: refused without traffic.
    device->clearLog();
    // Module 1 (index 0) is already enabled and module 3 (index 2) already disabled, and the
    // library refuses both from its own record of the states.
    EXPECT_EQ(stimulator.enableModule(1), ZResult::ModuleAlreadyEnabled);
    EXPECT_EQ(stimulator.disableModule(3), ZResult::ModuleAlreadyDisabled);
    EXPECT_TRUE(device->requests().empty());

    // Enabling module 3 raises the count to four, and disabling it lowers the count back to three.
    ASSERT_EQ(stimulator.enableModule(3), ZResult::Success);
    EXPECT_EQ(device->moduleStatus(2), 1);
    EXPECT_TRUE(groupOfFits(4));
    ASSERT_EQ(stimulator.disableModule(3), ZResult::Success);
    EXPECT_FALSE(groupOfFits(4));
    EXPECT_TRUE(groupOfFits(3));
    // getModuleStatus fills sixteen entries, one per position, with the device's status values.
    std::uint8_t status[16] = {};
    ASSERT_EQ(stimulator.getModuleStatus(status), ZResult::Success);
    EXPECT_EQ(status[2], 2);

    // A device refusal changes nothing.
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::ForcedStatus;
    refusal.value = 16;
    device->injectFault(refusal);
    // The forced status 16 comes back as InvalidModule, and both the count and module 1's status
    // stay as before.
    EXPECT_EQ(stimulator.disableModule(1), ZResult::InvalidModule);
    EXPECT_TRUE(groupOfFits(3));
    ASSERT_EQ(stimulator.getModuleStatus(status), ZResult::Success);
    EXPECT_EQ(status[0], 1);
}

TEST_F(Modules, DisablingAModuleNeverCountedLeavesTheCount) {
    // Position 0 is empty and every fitted module is disabled: nothing is counted.
    sim::StimulatorSetup setup;
    // Every position is fitted and disabled with status 2, then position 0 is emptied, leaving
    // fifteen fitted modules and a count of zero.
    setup.modules.assign(16, sim::ModuleSetup{2});
    setup.modules[0].status = 0;
    setup.hardware.moduleCount = 15;
    auto device = plugAndConnect(setup);
    // A device that accepts switching the empty position anyway.
    sim::Fault accepts;
    accepts.kind = sim::FaultKind::ForcedStatus;
    accepts.value = 1;
    device->injectFault(accepts);
    // The forced status 1 makes the device accept disabling the empty position, yet the count must
    // stay at zero.
    ASSERT_EQ(stimulator.disableModule(1), ZResult::Success);
    // Had the count wrapped below zero, a group of one would pass.
    EXPECT_FALSE(groupOfFits(1));
    // Enabling module 2 counts exactly one module, so a group of one fits and a group of two does
    // not.
    ASSERT_EQ(stimulator.enableModule(2), ZResult::Success);
    EXPECT_TRUE(groupOfFits(1));
    EXPECT_FALSE(groupOfFits(2));
}

// Which channel an electrode reaches, seen on the wire of a measurement.
class ChannelMap : public VirtualBench {
protected:
    // Measures at position 0 on the given electrode and returns byte 2, the channel, of the single
    // request sent. It returns -1 when the measurement does not succeed.
    int channelOf(sim::VirtualStimulator& device, int electrode) {
        device.clearLog();
        ZOutputMeasurement output{};
        if (stimulator.measureOutputVoltage(&output, 0, static_cast<std::uint8_t>(electrode)) !=
            ZResult::Success) {
            return -1;
        }
        return requestByte(device.requests().at(0), 2);
    }

    // Bank 1 maps to channels 1 to 32, bank 2 to 33 to 64 and bank 3 to 65 to 96, so each
    // electrode reaches the channel of the same number.
    static ZElectrodeChannelMap identity() {
        ZElectrodeChannelMap map{};
        for (std::uint8_t k = 0; k < 32; ++k) {
            map.bank1[k] = static_cast<std::uint8_t>(k + 1);
            map.bank2[k] = static_cast<std::uint8_t>(k + 33);
            map.bank3[k] = static_cast<std::uint8_t>(k + 65);
        }
        return map;
    }
};

TEST_F(ChannelMap, ChecksTheWholeRecordBeforeAnyChange) {
    auto device = plugAndConnect();
    // Bank 1 runs from channel 96 down to 65, and banks 2 and 3 stay all zero, which the library
    // accepts as repeated zeros.
    ZElectrodeChannelMap reversed{};
    for (std::uint8_t k = 0; k < 32; ++k) {
        reversed.bank1[k] = static_cast<std::uint8_t>(96 - k);
    }
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&reversed), ZResult::Success);

    const struct {
        const char* name;
        void (*edit)(ZElectrodeChannelMap&);
        ZResult expected;
    } cases[] = {
        {"channel above 96", [](ZElectrodeChannelMap& m) { m.bank1[0] = 97; },
         ZResult::InvalidElectrode},
        {"channel 255 in the last bank", [](ZElectrodeChannelMap& m) { m.bank3[31] = 255; },
         ZResult::InvalidElectrode},
        {"same channel twice in a bank",
         [](ZElectrodeChannelMap& m) {
             m.bank1[0] = 5;
             m.bank1[7] = 5;
         },
         ZResult::DuplicateElectrode},
        {"same channel in two banks",
         [](ZElectrodeChannelMap& m) {
             m.bank1[3] = 5;
             m.bank2[3] = 5;
         },
         ZResult::DuplicateElectrode},
        {"duplicate found before a later range error",
         [](ZElectrodeChannelMap& m) {
             m.bank1[0] = 5;
             m.bank1[1] = 5;
             m.bank1[2] = 200;
         },
         ZResult::DuplicateElectrode},
        {"range error found before a later duplicate",
         [](ZElectrodeChannelMap& m) {
             m.bank1[0] = 5;
             m.bank2[0] = 200;
             m.bank1[1] = 5;
         },
         ZResult::InvalidElectrode},
    };
    // The last two cases show that the record is scanned position by position across the three
    // banks. In the last case bank2[0] = 200 is met before bank1[1] repeats 5, while in the one
    // before it the repeat at position 1 comes before the 200 at position 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZElectrodeChannelMap map{};
        c.edit(map);
        EXPECT_EQ(stimulator.updateElectrodeChannelMap(&map), c.expected);
        // Under the reversed map electrode 1 reaches 96 and electrode 32 reaches 96 - 31 = 65,
        // after every refused update.
        EXPECT_EQ(channelOf(*device, 1), 96);  // the reversed map stays
        EXPECT_EQ(channelOf(*device, 32), 65);
    }
    // A null record is refused and also leaves the reversed map in place.
    EXPECT_EQ(stimulator.updateElectrodeChannelMap(nullptr), ZResult::NullPointer);
    EXPECT_EQ(channelOf(*device, 1), 96);
}

TEST_F(ChannelMap, ZerosMayRepeatAndTheIdentityRestoresTheDefault) {
    auto device = plugAndConnect();
    // An all-zero map is accepted and sends every electrode to channel 0.
    ZElectrodeChannelMap none{};
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&none), ZResult::Success);
    for (const int electrode : {1, 32, 33, 64, 65, 96}) {
        EXPECT_EQ(channelOf(*device, electrode), 0) << electrode;
    }
    ZElectrodeChannelMap map = identity();
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&map), ZResult::Success);
    // Under the identity map electrode 0 still reaches channel 0.
    for (const int electrode : {0, 1, 32, 33, 64, 65, 96}) {
        EXPECT_EQ(channelOf(*device, electrode), electrode);
    }
}

TEST_F(ChannelMap, BelongsToTheObjectAcrossConnections) {
    // The device is selected but not connected, and the map is set on the library object before
    // any connection.
    auto device = plugAndSelect();
    ZElectrodeChannelMap map = identity();
    map.bank1[0] = 42;
    map.bank2[9] = 1;  // electrode 42 and electrode 1 swap channels
    ASSERT_EQ(stimulator.updateElectrodeChannelMap(&map),
              ZResult::Success);  // no connection needed
    // The map set before connecting applies on each of two connections, so connecting and
    // disconnecting keep it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
        EXPECT_EQ(channelOf(*device, 1), 42);
        EXPECT_EQ(channelOf(*device, 42), 1);
        EXPECT_EQ(channelOf(*device, 2), 2);
        ASSERT_EQ(stimulator.disconnect(), ZResult::Success);
    }
}

}  // namespace
}  // namespace zstim::test
