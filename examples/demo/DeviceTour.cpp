// The part of the tour that needs no stimulation: identity, limits, EEPROM,
// the wire, and a look at the other stimulators on the bus.

#include "DeviceTour.h"

#include <cstdio>

#include "DemoText.h"

namespace demo {

// Three stimulators on the virtual bus: a standard one with a faulty module, one
// that counts amplitude in steps of 100 microamperes, and a locked one.
void plugDevices(zstim::sim::VirtualBus& bus) {
    zstim::sim::StimulatorSetup standard;
    standard.serialString = L"00042";
    standard.motherboardFirmwareVersion = 0x0503;
    standard.modules[3].faulty = true;
    standard.modules[7].status = 2;
    bus.plug(standard);

    zstim::sim::StimulatorSetup coarse;
    coarse.serialString = L"65601";
    coarse.serialNumber = 0x00010041;  // device type 1
    coarse.hardware.maxAmplitude = 20;
    coarse.softLimits.maxAmplitude = 10;
    coarse.modules.resize(8);
    coarse.modules[5].faulty = true;
    coarse.hardware.moduleCount = 8;
    bus.plug(coarse);

    zstim::sim::StimulatorSetup locked;
    locked.serialString = L"00777";
    locked.lockByte = 1;  // EEPROM byte 244: the device is locked
    bus.plug(locked);
}

void showIdentity(ZStimulator& stimulator) {
    heading("Identity");
    const std::uint32_t serial = stimulator.getSerialNumber();
    std::printf("  serial number        %u (device type %u)\n", serial, (serial >> 16) & 0xFFu);
    std::printf("  USB serial           %u\n", stimulator.getUSBAddress());
    std::printf("  motherboard firmware %s\n",
                version(stimulator.getMotherboardFirmwareVersion()).c_str());
    std::printf("  protocol version     %s\n", version(stimulator.getProtocolVersion()).c_str());
    std::printf("  interface type       %d (USB)\n", static_cast<int>(stimulator.getInterface()));
    ZDeviceInfo info{};
    if (check("read device information again", stimulator.readDeviceInfo(&info))) {
        std::printf("  the device reports serial %u, firmware %s\n", info.serialNumber,
                    version(info.motherboardFirmwareVersion).c_str());
    }

    heading("Modules");
    const unsigned count = stimulator.getNumberModules();
    std::uint8_t status[16] = {};
    std::uint16_t firmware[16] = {};
    stimulator.getModuleStatus(status);
    stimulator.getModuleFirmwareVersion(firmware);
    std::printf("  %u modules declared by the hardware\n", count);
    for (unsigned i = 0; i < count && i < 16; ++i) {
        const char* state = status[i] == 1 ? "enabled" : status[i] == 2 ? "disabled" : "absent";
        std::printf("  module %2u  %-8s  firmware %s\n", i + 1, state,
                    version(firmware[i]).c_str());
    }
}

void showLimits(ZStimulator& stimulator) {
    heading("Soft safety limits (settable)");
    ZMaximumValues soft{};
    if (check("read soft limits",
              stimulator.stimulusMaxValues(&soft, 0, ZOCVolt::Level0, 0, 0, 0))) {
        std::printf("  voltage level %u, amplitude %u uA, charge %u pC, frequency %u Hz\n",
                    soft.maxVoltageLevel, soft.maxAmplitude, soft.maxCharge, soft.maxFrequency);
    }

    heading("Hardware limits");
    const std::uint32_t amplitude = stimulator.getMinMaxAmplitude();
    std::printf("  amplitude            %u to %u uA in steps of %u uA\n", amplitude & 0xFFFFu,
                amplitude >> 16, amplitude & 0xFFFFu);
    std::printf("  frequency            %u to %u Hz\n", stimulator.getMinHardFrequency(),
                stimulator.getMaxHardFrequency());
    std::printf("  charge               %u pC\n", stimulator.getMaxHardCharge());
    std::printf("  phase width          up to %u us\n", stimulator.getMaxHardWidth());
    std::printf("  interphase           up to %u us\n", stimulator.getMaxHardInterphase());
    ZReadHardwareValuesOutput hardware{};
    if (check("read hardware values", stimulator.ReadHardwareValues(&hardware))) {
        std::printf("  voltage levels       %u to %u\n", hardware.minHardVoltageLevel,
                    hardware.maxHardVoltageLevel);
    }

    heading("Safety");
    std::printf("  device locked        %s\n", stimulator.isDeviceLocked() != 0 ? "yes" : "no");
    std::printf("  soft limits disabled %s\n", stimulator.isSafetyDisabled() != 0 ? "yes" : "no");
}

void changeSoftLimits(ZStimulator& stimulator) {
    heading("Changing the soft limits");
    ZMaximumValues soft{};
    check("level 16 (outside 6..15)",
          stimulator.stimulusMaxValues(&soft, 1, static_cast<ZOCVolt>(16), 100, 500000, 2000));
    check("amplitude above the hardware",
          stimulator.stimulusMaxValues(&soft, 1, ZOCVolt::Level12, 60000, 500000, 2000));
    check("frequency above the hardware",
          stimulator.stimulusMaxValues(&soft, 1, ZOCVolt::Level12, 100, 500000, 9000));
    check("charge above the hardware",
          stimulator.stimulusMaxValues(&soft, 1, ZOCVolt::Level12, 100, 2000000, 2000));
    if (check("level 12, 100 uA, 500000 pC, 2000 Hz",
              stimulator.stimulusMaxValues(&soft, 1, ZOCVolt::Level12, 100, 500000, 2000))) {
        std::printf("  the device now holds: level %u, %u uA, %u pC, %u Hz\n", soft.maxVoltageLevel,
                    soft.maxAmplitude, soft.maxCharge, soft.maxFrequency);
    }
}

void showEeprom(ZStimulator& stimulator) {
    heading("EEPROM");
    check("write byte 0 = 0x5A", stimulator.WriteEEProm(0, 0x5A));
    ZReadEEpromOutput eeprom{};
    if (!check("read 256 bytes", stimulator.ReadEeprom(&eeprom))) {
        return;
    }
    for (unsigned row = 0; row < 256; row += 16) {
        std::printf("  %02X:", row);
        for (unsigned i = 0; i < 16; ++i) {
            std::printf(" %02X", eeprom.eeprom[row + i]);
        }
        std::printf("\n");
    }
    std::printf("  byte 243 = %u (1: soft limits disabled), byte 244 = %u (not 0: locked)\n",
                eeprom.eeprom[243], eeprom.eeprom[244]);
    check("reset (the device has none)", stimulator.ResetStimulator());
}

void showWire(const zstim::sim::VirtualStimulator& device) {
    heading("The last exchange on the wire");
    const auto log = device.log();
    if (log.size() < 2) {
        return;
    }
    for (auto record = log.end() - 2; record != log.end(); ++record) {
        const bool request = record->direction == zstim::sim::WireRecord::Direction::Request;
        std::printf("  %s", request ? "host -> device:" : "device -> host:");
        for (std::size_t i = 0; i < 16 && i < record->bytes.size(); ++i) {
            std::printf(" %02X", record->bytes[i]);
        }
        std::printf(" ... (%zu bytes)\n", record->bytes.size());
    }
}

// A short look at every other stimulator on the bus.
void surveyOthers(std::size_t chosen, std::size_t count) {
    heading("The other stimulators on the bus");
    for (std::size_t i = 0; i < count; ++i) {
        if (i == chosen) {
            continue;
        }
        ZStimulator other;
        if (other.setDevice(static_cast<std::uint32_t>(i)) != ZResult::Success ||
            other.connect(ZInterfaceType::Usb, nullptr) != ZResult::Success) {
            std::printf("  [%zu] could not connect\n", i);
            continue;
        }
        const std::uint32_t amplitude = other.getMinMaxAmplitude();
        std::printf("  [%zu] serial %u, %u modules, amplitude up to %u uA in steps of %u uA, %s\n",
                    i, other.getSerialNumber(), other.getNumberModules(), amplitude >> 16,
                    amplitude & 0xFFFFu, other.isDeviceLocked() != 0 ? "locked" : "unlocked");
        if (other.isDeviceLocked() != 0) {
            // A locked device still answers, but every stimulation is refused.
            const ZResult stimulus = other.manualStimulus(1, ZConfig::Config1);
            std::printf("      stimulating electrode 1: %s (%d)\n", resultText(stimulus),
                        static_cast<int>(stimulus));
        }
        other.disconnect();
    }
}

}  // namespace demo
