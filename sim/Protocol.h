#pragma once

// The stimulator's command protocol as the firmware sees it: 64-byte request and
// response payloads, command codes, status bytes and big-endian fields.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zstim::sim {

inline constexpr std::size_t kPayloadSize = 64;
using Payload = std::array<std::uint8_t, kPayloadSize>;

// Request byte 0. The maintenance family shares code 0 and carries its
// sub-command in request byte 1; its answers echo 0.
namespace command {
inline constexpr std::uint8_t Maintenance = 0x00;
inline constexpr std::uint8_t ManualStimulus = 0x01;
inline constexpr std::uint8_t MeasureOutput = 0x02;
inline constexpr std::uint8_t BeginSequence = 0x03;
inline constexpr std::uint8_t AutoStimulus = 0x04;
inline constexpr std::uint8_t Wait = 0x05;
inline constexpr std::uint8_t BeginGroup = 0x06;
inline constexpr std::uint8_t EndGroup = 0x07;
inline constexpr std::uint8_t EndSequence = 0x08;
inline constexpr std::uint8_t Play = 0x09;
inline constexpr std::uint8_t Stop = 0x0A;
inline constexpr std::uint8_t Pause = 0x0B;
inline constexpr std::uint8_t OutputVoltage = 0x0C;
inline constexpr std::uint8_t DeviceInfo = 0x0D;
inline constexpr std::uint8_t EnableModule = 0x0E;
inline constexpr std::uint8_t DisableModule = 0x0F;
inline constexpr std::uint8_t ConfigurePattern = 0x10;
inline constexpr std::uint8_t ReadPattern = 0x11;
inline constexpr std::uint8_t SequenceStatus = 0x12;
inline constexpr std::uint8_t SoftLimits = 0x13;
inline constexpr std::uint8_t GroupStimulus = 0x14;
inline constexpr std::uint8_t TriggerStart = 0x15;
inline constexpr std::uint8_t TriggerStop = 0x16;
}  // namespace command

namespace maintenance {
inline constexpr std::uint8_t WriteEeprom = 0xF0;
inline constexpr std::uint8_t ReadEepromFirst = 0xF1;  // blocks 1 to 5: 0xF1 to 0xF5
inline constexpr std::uint8_t ReadEepromLast = 0xF5;
inline constexpr std::uint8_t EraseEeprom = 0xF6;
inline constexpr std::uint8_t DisablePattern = 0xF7;
inline constexpr std::uint8_t HardwareValues = 0xF8;
}  // namespace maintenance

// Response byte 1. Status 1 is success; 0 is a general failure.
namespace status {
inline constexpr std::uint8_t Failure = 0;
inline constexpr std::uint8_t Success = 1;
inline constexpr std::uint8_t WrongState = 2;  // not possible in the current state
inline constexpr std::uint8_t InvalidTriggerType = 3;
inline constexpr std::uint8_t InvalidChannel = 4;
inline constexpr std::uint8_t InvalidPattern = 5;
inline constexpr std::uint8_t InvalidGroupCount = 6;
inline constexpr std::uint8_t InvalidReadWrite = 7;
inline constexpr std::uint8_t InvalidVoltage = 8;
inline constexpr std::uint8_t InvalidAmplitude = 9;
inline constexpr std::uint8_t InvalidWaveform = 10;
inline constexpr std::uint8_t InvalidPulses = 11;
inline constexpr std::uint8_t InvalidWidth = 12;
inline constexpr std::uint8_t InvalidInterphase = 14;
inline constexpr std::uint8_t InvalidModule = 16;
inline constexpr std::uint8_t TooFewEnabledModules = 17;
inline constexpr std::uint8_t InvalidModuleNumber = 18;
inline constexpr std::uint8_t DuplicateChannel = 19;
inline constexpr std::uint8_t PatternNotDefined = 21;
inline constexpr std::uint8_t ChargeNotBalanced = 22;
inline constexpr std::uint8_t ChargeTooHigh = 23;
inline constexpr std::uint8_t AmplitudeTooHigh = 24;
inline constexpr std::uint8_t VoltageAboveLimit = 26;
inline constexpr std::uint8_t ModuleAlreadyDisabled = 27;
inline constexpr std::uint8_t ModuleAlreadyEnabled = 28;
inline constexpr std::uint8_t InvalidFrequency = 29;
inline constexpr std::uint8_t FrequencyTooHigh = 30;
inline constexpr std::uint8_t Locked = 31;
}  // namespace status

// Fixed facts of the output stage.
inline constexpr std::size_t kModulePositions = 16;
inline constexpr std::uint8_t kHighestChannel = 96;  // channel 0 is accepted as "no electrode"
inline constexpr std::uint8_t kPatternCount = 16;    // 0 is the device's own test pattern
inline constexpr std::uint16_t kShortestWidth = 44;
inline constexpr std::uint16_t kShortestInterphase = 53;
inline constexpr std::uint16_t kShortestGap = 53;

// Multi-byte fields travel most significant byte first.
inline std::uint16_t readU16(const Payload& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::uint32_t readU32(const Payload& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

inline void writeU16(Payload& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void writeU32(Payload& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// A response that echoes the request's command code (0 for maintenance) with a status.
inline Payload answer(const Payload& request, std::uint8_t statusByte) {
    Payload response{};
    response[0] = request[0];
    response[1] = statusByte;
    return response;
}

}  // namespace zstim::sim
