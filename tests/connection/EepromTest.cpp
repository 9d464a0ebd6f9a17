// EEPROM maintenance: the five-block read, writing, erasing.

#include <gtest/gtest.h>

#include <numeric>

#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

using sim::Fault;
using sim::FaultKind;

// Targets one EEPROM request: command 0 with that request's sub-command, value being the forced
// status or the echo byte.
Fault onBlock(FaultKind kind, std::uint8_t subCommand, std::uint8_t value = 0) {
    Fault fault;
    fault.kind = kind;
    fault.value = value;
    fault.command = 0;
    fault.subCommand = subCommand;
    return fault;
}

class Eeprom : public VirtualBench {
protected:
    void SetUp() override {
        sim::StimulatorSetup setup;
        // Counting up from 1 gives neighbouring bytes different values, so a block at the wrong
        // offset or left zero stands out against the image.
        std::iota(setup.eeprom.begin(), setup.eeprom.end(), std::uint8_t{1});
        device = plugAndConnect(setup);
        // Copied so tests compare against what the device held before they write or erase.
        image = device->eeprom();
    }

    // Reads into a record pre-filled with garbage; the member zeroes it first.
    ZResult read(ZReadEEpromOutput& output) {
        // 0x55 at both ends shows the member clears the whole record; without it, the zero checks
        // could pass on a record that was already empty.
        output.eeprom[0] = 0x55;
        output.eeprom[255] = 0x55;
        return stimulator.ReadEeprom(&output);
    }

    // Both ends of the range are inclusive.
    bool filled(const ZReadEEpromOutput& output, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i <= last; ++i) {
            if (output.eeprom[i] != image[i]) {
                return false;
            }
        }
        return true;
    }

    bool zero(const ZReadEEpromOutput& output, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i <= last; ++i) {
            if (output.eeprom[i] != 0) {
                return false;
            }
        }
        return true;
    }

    std::shared_ptr<sim::VirtualStimulator> device;
    std::array<std::uint8_t, 256> image{};
};

TEST_F(Eeprom, ReadsAllFiveBlocks) {
    ZReadEEpromOutput output{};
    ASSERT_EQ(read(output), ZResult::Success);
    EXPECT_TRUE(filled(output, 0, 255));
    // Exactly five requests are sent, 0x00 0xF1 to 0x00 0xF5, in order.
    ASSERT_EQ(device->requests().size(), 5u);
    for (std::uint8_t block = 0; block < 5; ++block) {
        EXPECT_EQ(commandOf(device->requests()[block]),
                  (std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(0xF1 + block)}));
    }
}

TEST_F(Eeprom, RefusedBlockStaysZeroAndOnlyTheFifthDecides) {
    ZReadEEpromOutput output{};
    device->injectFault(onBlock(FaultKind::ForcedStatus, 0xF3, 2));
    // A refused third block leaves bytes 88 to 143 zero, yet the read succeeds. Only a refused
    // fifth block, bytes 200 to 255, turns into DeviceStatus2.
    EXPECT_EQ(read(output), ZResult::Success);
    EXPECT_TRUE(filled(output, 0, 87));
    EXPECT_TRUE(zero(output, 88, 143));
    EXPECT_TRUE(filled(output, 144, 255));

    device->injectFault(onBlock(FaultKind::ForcedStatus, 0xF5, 2));
    EXPECT_EQ(read(output), ZResult::DeviceStatus2);
    EXPECT_TRUE(filled(output, 0, 199));
    EXPECT_TRUE(zero(output, 200, 255));
}

TEST_F(Eeprom, TransportFailureStopsWithTheBlocksReadSoFar) {
    ZReadEEpromOutput output{};
    device->injectFault(onBlock(FaultKind::WrongEcho, 0xF1, 0xF1));
    // A wrong echo on the first block stops at once: one request, and the record stays fully zero.
    EXPECT_EQ(read(output), ZResult::WrongResponse);
    EXPECT_TRUE(zero(output, 0, 255));
    EXPECT_EQ(device->requests().size(), 1u);

    device->clearLog();
    device->injectFault(onBlock(FaultKind::ReadFails, 0xF4));
    // A failed read of the fourth block stops after four requests and keeps bytes 0 to 143 from
    // the first three blocks.
    EXPECT_EQ(read(output), ZResult::ReadFailed);
    EXPECT_TRUE(filled(output, 0, 143));
    EXPECT_TRUE(zero(output, 144, 255));
    EXPECT_EQ(device->requests().size(), 4u);
}

TEST_F(Eeprom, WriteAndEraseReachTheDevice) {
    ASSERT_EQ(stimulator.WriteEEProm(17, 0xAB), ZResult::Success);
    EXPECT_EQ(device->eeprom()[17], 0xAB);
    const auto request = device->requests().at(0);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 1, request.begin() + 5),
              (std::vector<std::uint8_t>{0x00, 0xF0, 17, 0xAB}));

    ASSERT_EQ(stimulator.EraseEeprom(), ZResult::Success);
    EXPECT_EQ(commandOf(device->requests().at(1)), (std::vector<std::uint8_t>{0x00, 0xF6}));
    // Erase goes out as 0x00 0xF6 and changes the device's EEPROM.
    EXPECT_NE(device->eeprom(), image);
}

TEST_F(Eeprom, LockWrittenToTheEepromTakesEffectAtTheNextConnect) {
    ASSERT_EQ(stimulator.isDeviceLocked(), 0);
    // Byte 244 holds the lock. Writing it changes nothing yet, because the lock flag is only read
    // during connect.
    ASSERT_EQ(stimulator.WriteEEProm(244, 1), ZResult::Success);
    EXPECT_EQ(stimulator.isDeviceLocked(), 0);
    stimulator.disconnect();
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    EXPECT_EQ(stimulator.isDeviceLocked(), 1);
    ASSERT_EQ(stimulator.WriteEEProm(244, 0), ZResult::Success);
    stimulator.disconnect();
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    EXPECT_EQ(stimulator.isDeviceLocked(), 0);
}

TEST(EepromMembers, NeedAConnection) {
    ZStimulator stimulator;
    ZReadEEpromOutput output{};
    // The EEPROM members check the connection first, even before a null record, while
    // ResetStimulator answers NotImplemented regardless.
    EXPECT_EQ(stimulator.ReadEeprom(nullptr), ZResult::NotConnected);
    EXPECT_EQ(stimulator.ReadEeprom(&output), ZResult::NotConnected);
    EXPECT_EQ(stimulator.WriteEEProm(0, 0), ZResult::NotConnected);
    EXPECT_EQ(stimulator.EraseEeprom(), ZResult::NotConnected);
    EXPECT_EQ(stimulator.ResetStimulator(), ZResult::NotImplemented);
}

}  // namespace
}  // namespace zstim::test
