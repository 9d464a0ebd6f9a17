// The public API and the device interface over hidapi's real hidraw backend,
// against a mocked kernel whose devices answer like a stimulator's firmware. No
// virtual bus is installed: the default HID access is in force.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hidraw/MockedHidraw.h"
#include "support/HotplugSupport.h"
#include "transport/USBInterface.h"
#include "zstim/ZStimulator.h"

namespace zstim::test {
namespace {

constexpr std::uint16_t kStimulatorVendor = 0x04D8;
constexpr std::uint16_t kStimulatorProduct = 0x003F;

using Report = std::array<std::uint8_t, 64>;

// The command a request carries: its code, and for the maintenance family
// (code 0) the sub-command as well.
using CommandKey = std::vector<std::uint8_t>;

// One output report as it must reach the device: report id 0, then the
// request payload, every byte it does not name 0.
Packet request(std::initializer_list<std::uint8_t> payload) {
    Packet packet(65, 0);
    std::copy(payload.begin(), payload.end(), packet.begin() + 1);
    return packet;
}

const std::vector<Packet> kHandshake{
    request({0x0D}),       request({0x13}),       request({0x00, 0xF8}), request({0x00, 0xF1}),
    request({0x00, 0xF2}), request({0x00, 0xF3}), request({0x00, 0xF4}), request({0x00, 0xF5}),
};

// What the mocked firmware reports about itself.
struct Firmware {
    std::uint32_t serialNumber = 123;
    std::uint16_t motherboardVersion = 0x0602;
    std::uint16_t protocolVersion = 0x0105;
    std::array<std::uint8_t, 16> moduleStatus{1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<std::uint16_t, 16> moduleVersion{0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0305,
                                                0x0306, 0x0307, 0x0308, 0x0309, 0x030A, 0x030B,
                                                0x030C, 0x030D, 0x030E, 0x030F};
    std::uint8_t moduleCount = 16;
    std::uint8_t maxHardAmplitude = 200;
    std::uint32_t maxHardCharge = 900000;
    std::uint32_t shortestPeriod = 200;    // 5000 Hz
    std::uint32_t longestPeriod = 250000;  // 4 Hz
    std::uint16_t maxHardWidth = 4000;
    std::uint16_t maxHardInterphase = 3000;
    std::array<std::uint8_t, 256> eeprom = [] {
        std::array<std::uint8_t, 256> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        bytes[243] = 1;  // safety checks disabled
        bytes[244] = 0;  // not locked
        return bytes;
    }();
};

Report reply(std::uint8_t echo) {
    Report report{};
    report[0] = echo;
    report[1] = 1;  // success
    return report;
}

void putBig(Report& report, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        report[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

// The firmware's answer to each command these tests send.
std::map<CommandKey, Report> answerTable(const Firmware& firmware) {
    std::map<CommandKey, Report> table;

    Report info = reply(0x0D);
    putBig(info, 2, firmware.serialNumber, 4);
    putBig(info, 6, firmware.motherboardVersion, 2);
    putBig(info, 8, firmware.protocolVersion, 2);
    for (std::size_t module = 0; module < 16; ++module) {
        info[10 + 3 * module] = firmware.moduleStatus[module];
        putBig(info, 11 + 3 * module, firmware.moduleVersion[module], 2);
    }
    table[{0x0D}] = info;

    Report soft = reply(0x13);
    soft[2] = 12;               // voltage level
    soft[3] = 150;              // amplitude
    putBig(soft, 4, 40000, 4);  // charge
    putBig(soft, 8, 1000, 4);   // period
    table[{0x13}] = soft;

    Report hardware = reply(0x00);
    hardware[2] = firmware.moduleCount;
    hardware[3] = 15;  // highest voltage level
    hardware[4] = 7;   // lowest voltage level
    hardware[5] = firmware.maxHardAmplitude;
    putBig(hardware, 6, firmware.maxHardCharge, 4);
    putBig(hardware, 10, firmware.shortestPeriod, 4);
    putBig(hardware, 14, firmware.longestPeriod, 4);
    putBig(hardware, 18, firmware.maxHardWidth, 2);
    putBig(hardware, 20, firmware.maxHardInterphase, 2);
    table[{0x00, 0xF8}] = hardware;

    // EEPROM block 1 holds bytes 0 to 31, blocks 2 to 5 hold 56 bytes each.
    std::size_t first = 0;
    for (std::uint8_t block = 0xF1; block <= 0xF5; ++block) {
        const std::size_t length = block == 0xF1 ? 32 : 56;
        Report data = reply(0x00);
        std::copy_n(firmware.eeprom.begin() + static_cast<std::ptrdiff_t>(first), length,
                    data.begin() + 2);
        table[{0x00, block}] = data;
        first += length;
    }

    table[{0x00, 0xF0}] = reply(0x00);  // EEPROM write
    return table;
}

// Answers from the table; a command missing from it goes unanswered.
DeviceModel firmwareModel(std::map<CommandKey, Report> table) {
    return [table = std::move(table)](const Packet& written) -> std::vector<Packet> {
        if (written.size() < 3) {
            return {};
        }
        const CommandKey key = written[1] == 0 ? CommandKey{0, written[2]} : CommandKey{written[1]};
        const auto found = table.find(key);
        if (found == table.end()) {
            return {};
        }
        return {Packet(found->second.begin(), found->second.end())};
    };
}

MockedDeviceSetup stimulatorSetup(const std::string& serial, const Firmware& firmware) {
    return {kStimulatorVendor, kStimulatorProduct, serial, firmwareModel(answerTable(firmware))};
}

// A stimulator that never answers an EEPROM write.
MockedDeviceSetup silentOnEepromWrites(const std::string& serial, const Firmware& firmware) {
    auto table = answerTable(firmware);
    table.erase({0x00, 0xF0});
    return {kStimulatorVendor, kStimulatorProduct, serial, firmwareModel(std::move(table))};
}

class HidrawStimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MockedHidraw::active()) << "run this binary under umockdev-wrapper";
    }

    // Scans, selects the device whose serial-number string gives `serial`, connects.
    static ZResult connectTo(ZStimulator& stimulator, std::uint32_t serial) {
        std::vector<std::uint32_t> serials;
        if (const ZResult scanned = ZStimulator::scanForDevices(serials);
            scanned != ZResult::Success) {
            return scanned;
        }
        const auto found = std::find(serials.begin(), serials.end(), serial);
        if (found == serials.end()) {
            return ZResult::DeviceNotFound;
        }
        const auto index = static_cast<std::uint32_t>(found - serials.begin());
        if (const ZResult selected = stimulator.setDevice(index); selected != ZResult::Success) {
            return selected;
        }
        return stimulator.connect(ZInterfaceType::Usb, nullptr);
    }

    // Scans and opens the first stimulator found through a device interface of
    // its own, for tests that set the interface's response time-out. Null when
    // that fails.
    static std::unique_ptr<USBInterface> openFirstStimulator() {
        std::vector<std::uint32_t> serials;
        auto usb = std::make_unique<USBInterface>(kStimulatorVendor, kStimulatorProduct);
        if (ZStimulator::scanForDevices(serials) != ZResult::Success ||
            usb->selectDevice(0) != ZResult::Success || usb->openDevice() != ZResult::Success) {
            return nullptr;
        }
        return usb;
    }

    MockedHidraw bed;
};

TEST_F(HidrawStimulator, ScanListsStimulatorsByTheirSerialStringsOnly) {
    const struct {
        std::uint16_t vendorId;
        std::uint16_t productId;
        const char* serial;
    } devices[] = {
        {kStimulatorVendor, kStimulatorProduct, "00123"},
        {0x046D, kStimulatorProduct, "00555"},  // another vendor
        {kStimulatorVendor, 0x0040, "00777"},   // another product of the same vendor
        {kStimulatorVendor, kStimulatorProduct, "4567"},
    };
    for (const auto& device : devices) {
        bed.addDevice({device.vendorId, device.productId, device.serial, firmwareModel({})});
    }

    ZStimulator stimulator;
    std::vector<std::uint32_t> serials{99};
    ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{123, 4567}));
    EXPECT_EQ(stimulator.setDevice(1), ZResult::Success);
    EXPECT_EQ(stimulator.setDevice(2), ZResult::InvalidSelection);
}

TEST_F(HidrawStimulator, ConnectRunsTheHandshakeWithTheSelectedDevice) {
    const Firmware other;
    Firmware selected;
    selected.serialNumber = 4567;
    selected.motherboardVersion = 0x0701;
    selected.protocolVersion = 0x0203;
    const std::size_t otherDevice = bed.addDevice(stimulatorSetup("00123", other));
    const std::size_t selectedDevice = bed.addDevice(stimulatorSetup("4567", selected));

    ZStimulator stimulator;
    ASSERT_EQ(connectTo(stimulator, 4567), ZResult::Success);
    EXPECT_EQ(stimulator.isConnected(), 1);

    // Every request went to the selected device, whole, report id 0 first.
    EXPECT_EQ(bed.writes(selectedDevice), kHandshake);
    EXPECT_TRUE(bed.writes(otherDevice).empty());

    const struct {
        const char* getter;
        std::uint64_t reported;
        std::uint64_t expected;
    } cases[] = {
        {"serial number", stimulator.getSerialNumber(), 4567},
        {"USB address", stimulator.getUSBAddress(), 4567},
        {"motherboard firmware", stimulator.getMotherboardFirmwareVersion(), 0x0701},
        {"protocol", stimulator.getProtocolVersion(), 0x0203},
        {"modules", stimulator.getNumberModules(), 16},
        {"amplitude range", stimulator.getMinMaxAmplitude(), (200u << 16) | 1u},
        {"charge", stimulator.getMaxHardCharge(), 900000},
        {"highest frequency", stimulator.getMaxHardFrequency(), 5000},
        {"lowest frequency", stimulator.getMinHardFrequency(), 4},
        {"width", stimulator.getMaxHardWidth(), 4000},
        {"interphase", stimulator.getMaxHardInterphase(), 3000},
        {"safety disabled", static_cast<std::uint64_t>(stimulator.isSafetyDisabled()), 1},
        {"locked", static_cast<std::uint64_t>(stimulator.isDeviceLocked()), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reported, c.expected) << c.getter;
    }

    std::array<std::uint8_t, 16> status{};
    std::array<std::uint16_t, 16> versions{};
    ASSERT_EQ(stimulator.getModuleStatus(status.data()), ZResult::Success);
    ASSERT_EQ(stimulator.getModuleFirmwareVersion(versions.data()), ZResult::Success);
    EXPECT_EQ(status, selected.moduleStatus);
    EXPECT_EQ(versions, selected.moduleVersion);
}

TEST_F(HidrawStimulator, EepromIsReadAndWrittenOverHidraw) {
    const Firmware firmware;
    const std::size_t device = bed.addDevice(stimulatorSetup("00123", firmware));
    ZStimulator stimulator;
    ASSERT_EQ(connectTo(stimulator, 123), ZResult::Success);

    ZReadEEpromOutput eeprom{};
    ASSERT_EQ(stimulator.ReadEeprom(&eeprom), ZResult::Success);
    EXPECT_TRUE(std::equal(firmware.eeprom.begin(), firmware.eeprom.end(), eeprom.eeprom));

    const struct {
        std::uint8_t address;
        std::uint8_t value;
    } cases[] = {{0x00, 0x00}, {0x42, 0x99}, {0xFF, 0xFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(stimulator.WriteEEProm(c.address, c.value), ZResult::Success);
        EXPECT_EQ(bed.writes(device).back(), request({0x00, 0xF0, c.address, c.value}))
            << int{c.address};
    }
}

// The exchange gives up after its time-out, and the device stays usable.
TEST_F(HidrawStimulator, ADeviceThatDoesNotAnswerGivesReadFailed) {
    const Firmware firmware;
    const std::size_t device = bed.addDevice(silentOnEepromWrites("00123", firmware));
    const auto usb = openFirstStimulator();
    ASSERT_NE(usb, nullptr);
    usb->setResponseTimeout(200);  // not the five seconds applications wait

    EXPECT_EQ(usb->WriteEEProm(0x10, 0x20), ZResult::ReadFailed);
    EXPECT_EQ(bed.writes(device), std::vector<Packet>{request({0x00, 0xF0, 0x10, 0x20})});

    ZReadEEpromOutput eeprom{};
    EXPECT_EQ(usb->ReadEeprom(&eeprom), ZResult::Success);
    EXPECT_TRUE(std::equal(firmware.eeprom.begin(), firmware.eeprom.end(), eeprom.eeprom));
}

TEST_F(HidrawStimulator, AnEmptyBusHasNoStimulator) {
    ZStimulator stimulator;
    std::vector<std::uint32_t> serials{1, 2, 3};
    EXPECT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_TRUE(serials.empty());
    EXPECT_EQ(stimulator.setDevice(0), ZResult::InvalidSelection);
}

// hidraw reports a device without a serial-number string as an empty string,
// which would read as serial number 0.
TEST_F(HidrawStimulator, ADeviceWithoutSerialStringIsNeitherListedNorOpened) {
    const std::size_t blank = bed.addDevice(stimulatorSetup("", Firmware{}));
    const std::size_t zero = bed.addDevice(stimulatorSetup("0", Firmware{}));

    ZStimulator stimulator;
    std::vector<std::uint32_t> serials;
    ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    EXPECT_EQ(serials, std::vector<std::uint32_t>{0});
    ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    EXPECT_EQ(bed.writes(zero), kHandshake);
    EXPECT_TRUE(bed.writes(blank).empty());
}

TEST_F(HidrawStimulator, ConnectFailsWhenTheDeviceCannotBeOpened) {
    MockedDeviceSetup setup = stimulatorSetup("00123", Firmware{});
    setup.refuseDescriptorSize = true;  // hidapi gives up on the open
    const std::size_t device = bed.addDevice(std::move(setup));

    ZStimulator stimulator;
    EXPECT_EQ(connectTo(stimulator, 123), ZResult::OpenFailed);
    EXPECT_EQ(stimulator.isConnected(), 0);
    EXPECT_TRUE(bed.writes(device).empty());
    // Nothing of the failed attempt stays behind to change the next one's result.
    EXPECT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::OpenFailed);
}

// The kernel's events reach the library through libudev: the unplugged device
// is closed and marked absent, and the replugged one is reopened and works
// without a new connect, while its sibling is left alone.
TEST_F(HidrawStimulator, AnUnpluggedStimulatorComesBackByItself) {
    const std::size_t sibling = bed.addDevice(stimulatorSetup("00077", Firmware{}));
    std::size_t device = bed.addDevice(stimulatorSetup("00123", Firmware{}));
    ZStimulator stimulator;
    ZStimulator neighbour;
    ASSERT_EQ(connectTo(stimulator, 123), ZResult::Success);
    ASSERT_EQ(neighbour.setDevice(stimulator.getUSBAddress() == 123 ? 0 : 1), ZResult::Success);
    ASSERT_EQ(neighbour.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    ASSERT_EQ(neighbour.getUSBAddress(), 77u);

    bed.removeDevice(device);
    ASSERT_TRUE(eventually([&] { return stimulator.getUSBAddress() == 0; }));
    EXPECT_EQ(stimulator.WriteEEProm(0x10, 0x20), ZResult::DeviceNotAttached);
    EXPECT_EQ(bed.writes(device), kHandshake);  // nothing more reached it
    EXPECT_EQ(stimulator.isConnected(), 1);     // still connected, waiting for its device
    EXPECT_EQ(neighbour.WriteEEProm(0x10, 0x20), ZResult::Success);

    device = bed.addDevice(stimulatorSetup("00123", Firmware{}));
    ASSERT_TRUE(eventually(
        [&] { return stimulator.WriteEEProm(0x10, 0x20) != ZResult::DeviceNotAttached; }));
    EXPECT_EQ(bed.writes(device), std::vector<Packet>{request({0x00, 0xF0, 0x10, 0x20})});
    ZReadEEpromOutput eeprom{};
    EXPECT_EQ(stimulator.ReadEeprom(&eeprom), ZResult::Success);
    EXPECT_EQ(bed.writes(sibling).size(), kHandshake.size() + 1);
}

TEST_F(HidrawStimulator, ADeviceRemovedDuringAnExchangeEndsIt) {
    const std::size_t device = bed.addDevice(silentOnEepromWrites("00123", Firmware{}));
    const auto usb = openFirstStimulator();
    ASSERT_NE(usb, nullptr);
    usb->setResponseTimeout(-1);  // only the removal can end the wait

    auto pending = std::async(std::launch::async, [&usb] { return usb->WriteEEProm(0x10, 0x20); });
    while (bed.writes(device).empty()) {
        std::this_thread::yield();
    }
    bed.removeDevice(device);
    EXPECT_EQ(pending.get(), ZResult::ReadFailed);
}

}  // namespace
}  // namespace zstim::test
