#pragma once

#include <cstdint>

#include "transport/ByteOrder.h"
#include "zstim/ZStimulator.h"

namespace zstim {

// The device answers every command within a few milliseconds; the slowest one,
// erasing the whole EEPROM, takes about a second. Five seconds leaves room for
// that and for a loaded host, and still turns a device that never answers into
// ReadFailed instead of a hung caller.
inline constexpr int kResponseTimeoutMs = 5000;

// The response time-out interfaces made from now on start with. Applications
// never change it; the library's own tests shorten it so that a device that never
// answers costs them a fraction of a second (objects reach their interface only
// through the public API).
void setInitialResponseTimeout(int milliseconds);
int initialResponseTimeout();

// A report id byte precedes every output report on the wire.
inline constexpr std::size_t kWireReportSize = 65;

// Command codes (request byte 0). The maintenance family shares code 0 and is
// told apart by the sub-command in request byte 1.
namespace command {
inline constexpr std::uint8_t Maintenance = 0x00;
inline constexpr std::uint8_t ManualStimulus = 0x01;
inline constexpr std::uint8_t MeasureOutputVoltage = 0x02;
inline constexpr std::uint8_t BeginningOfSequence = 0x03;
inline constexpr std::uint8_t AutoStimulus = 0x04;
inline constexpr std::uint8_t Wait = 0x05;
inline constexpr std::uint8_t BeginningOfGroup = 0x06;
inline constexpr std::uint8_t EndOfGroup = 0x07;
inline constexpr std::uint8_t EndOfSequence = 0x08;
inline constexpr std::uint8_t Play = 0x09;
inline constexpr std::uint8_t Stop = 0x0A;
inline constexpr std::uint8_t Pause = 0x0B;
inline constexpr std::uint8_t MaxOutputVoltage = 0x0C;
inline constexpr std::uint8_t ReadDeviceInfo = 0x0D;
inline constexpr std::uint8_t EnableModule = 0x0E;
inline constexpr std::uint8_t DisableModule = 0x0F;
inline constexpr std::uint8_t ConfigureStimulusPattern = 0x10;
inline constexpr std::uint8_t ReadStimulusPattern = 0x11;
inline constexpr std::uint8_t ReadSequenceStatus = 0x12;
inline constexpr std::uint8_t StimulusMaxValues = 0x13;
inline constexpr std::uint8_t GroupStimulus = 0x14;
inline constexpr std::uint8_t TriggerStimulus = 0x15;
inline constexpr std::uint8_t StopTriggerStimulus = 0x16;
}  // namespace command

namespace subcommand {
inline constexpr std::uint8_t WriteEeprom = 0xF0;
inline constexpr std::uint8_t ReadEepromBlock1 = 0xF1;
inline constexpr std::uint8_t ReadEepromBlock2 = 0xF2;
inline constexpr std::uint8_t ReadEepromBlock3 = 0xF3;
inline constexpr std::uint8_t ReadEepromBlock4 = 0xF4;
inline constexpr std::uint8_t ReadEepromBlock5 = 0xF5;
inline constexpr std::uint8_t EraseEeprom = 0xF6;
inline constexpr std::uint8_t DisableStimulusConfiguration = 0xF7;
inline constexpr std::uint8_t ReadHardwareValues = 0xF8;
}  // namespace subcommand

// Device status byte to result: 1 is success, 0 is DeviceFailure, n from 2 to 31
// is -(100 + n), anything above 31 is UnexpectedStatus.
ZResult mapDeviceStatus(std::uint8_t status);

// A request payload with its command code set and every other byte 0.
inline Report makeRequest(std::uint8_t commandCode) {
    Report request{};
    request[0] = commandCode;
    return request;
}

inline Report makeMaintenanceRequest(std::uint8_t subCommand) {
    Report request = makeRequest(command::Maintenance);
    request[1] = subCommand;
    return request;
}

}  // namespace zstim
