#pragma once

// What a call may leave behind: the caller's records, and the object's state as
// its public members show it.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "zstim/ZStimulator.h"

namespace zstim::test {

// One of every record a member fills, as a caller holds them.
struct Records {
    ZDeviceInfo info;
    ZMaximumValues maxValues;
    ZReadHardwareValuesOutput hardware;
    ZReadEEpromOutput eeprom;
    ZStimulusConfiguration pattern;
    ZMaxOutputVoltage voltage;
    ZOutputMeasurement measurement;
    ZTestModules modules;
    ZGroupStimulus group;
    ZSequenceStatus sequence;
};

// Every byte 0xA5: no answer of the device looks like it.
inline Records sentinelRecords() {
    Records records{};
    std::memset(&records, 0xA5, sizeof records);
    return records;
}

namespace detail {

template <typename Field>
void appendBytes(std::vector<std::uint8_t>& bytes, const Field& field) {
    static_assert(std::has_unique_object_representations_v<Field>, "a field without padding");
    const auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(Field)>>(field);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
}

template <typename... Fields>
std::vector<std::uint8_t> fieldBytes(const Fields&... fields) {
    std::vector<std::uint8_t> bytes;
    (appendBytes(bytes, fields), ...);
    return bytes;
}

}  // namespace detail

// The names of the records whose fields differ; padding is not compared, as no
// member promises anything about it.
inline std::vector<std::string> changedRecords(const Records& a, const Records& b) {
    using detail::fieldBytes;
    const auto fields = [](const Records& r) {
        return std::map<std::string, std::vector<std::uint8_t>>{
            {"ZDeviceInfo",
             fieldBytes(r.info.serialNumber, r.info.motherboardFirmwareVersion,
                        r.info.protocolVersion, r.info.moduleStatus, r.info.moduleFirmwareVersion)},
            {"ZMaximumValues", fieldBytes(r.maxValues.maxVoltageLevel, r.maxValues.maxAmplitude,
                                          r.maxValues.maxCharge, r.maxValues.maxFrequency)},
            {"ZReadHardwareValuesOutput",
             fieldBytes(r.hardware.maxHardAmplitude, r.hardware.maxHardVoltageLevel,
                        r.hardware.minHardVoltageLevel, r.hardware.maxHardCharge,
                        r.hardware.maxHardFrequency, r.hardware.minHardFrequency,
                        r.hardware.maxHardWidth, r.hardware.maxHardInterphase,
                        r.hardware.moduleCount)},
            {"ZReadEEpromOutput", fieldBytes(r.eeprom.eeprom)},
            {"ZStimulusConfiguration",
             fieldBytes(r.pattern.waveformType, r.pattern.pulses, r.pattern.amplitude1,
                        r.pattern.amplitude2, r.pattern.width1, r.pattern.width2,
                        r.pattern.frequency, r.pattern.interphase)},
            {"ZMaxOutputVoltage", fieldBytes(r.voltage.voltage)},
            {"ZOutputMeasurement", fieldBytes(r.measurement.measurement)},
            {"ZTestModules", fieldBytes(r.modules.moduleMeasurement, r.modules.moduleResult)},
            {"ZGroupStimulus", fieldBytes(r.group.electrode, r.group.pattern)},
            {"ZSequenceStatus", fieldBytes(r.sequence.status)},
        };
    };
    const auto before = fields(a);
    const auto after = fields(b);
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : before) {
        if (after.at(name) != bytes) {
            changed.push_back(name);
        }
    }
    return changed;
}

using Values = std::map<std::string, std::int64_t>;

// The object's state as its getters report it, and the hidden counters as the
// members' own refusals reveal them. Nothing here sends a command.
struct Snapshot {
    Values settings;  // connection, lock, limits and counters
    Values identity;  // what the handshake reads about the device
};

// The largest group groupStimulus lets through its size checks: the number of
// enabled modules. Electrode 0 then stops the group before it is sent.
inline std::int64_t largestGroupAccepted(ZStimulator& stimulator) {
    ZGroupStimulus probe{};
    std::int64_t largest = 0;
    for (std::uint8_t count = 1; count <= 16; ++count) {
        if (stimulator.groupStimulus(0, 0, 1, count, &probe) != ZResult::TooFewEnabledModules) {
            largest = count;
        }
    }
    return largest;
}

// Whether the open sequence group is full. Electrode 97 has no map entry, so a
// step that passes the group rule is refused after it and never sent.
inline std::int64_t openGroupFull(ZStimulator& stimulator) {
    return stimulator.autoStimulus(97, ZConfig::Config1) == ZResult::TooFewEnabledModules ? 1 : 0;
}

// How a write of output level 9 is refused: above the soft level limit, or below
// the hardware's lowest level (10 on the test device). Either way nothing is sent.
inline std::int64_t levelNineRefusal(ZStimulator& stimulator) {
    ZMaxOutputVoltage scratch{};
    return stimulator.maxOutputVoltage(&scratch, 1, ZOCVolt::Level9);
}

inline Snapshot snapshot(ZStimulator& stimulator) {
    Snapshot shot;
    shot.settings = {
        {"connected", stimulator.isConnected()},
        {"locked", stimulator.isDeviceLocked()},
        {"safety disabled", stimulator.isSafetyDisabled()},
        {"motherboard firmware", stimulator.getMotherboardFirmwareVersion()},
        {"protocol", stimulator.getProtocolVersion()},
        {"amplitude range", stimulator.getMinMaxAmplitude()},
        {"max hard charge", stimulator.getMaxHardCharge()},
        {"min hard frequency", stimulator.getMinHardFrequency()},
        {"max hard frequency", stimulator.getMaxHardFrequency()},
        {"modules", stimulator.getNumberModules()},
        {"max hard width", stimulator.getMaxHardWidth()},
        {"max hard interphase", stimulator.getMaxHardInterphase()},
        {"enabled modules", largestGroupAccepted(stimulator)},
        {"open group full", openGroupFull(stimulator)},
        {"level 9 refusal", levelNineRefusal(stimulator)},
    };
    shot.identity = {
        {"serial number", stimulator.getSerialNumber()},
        {"USB address", stimulator.getUSBAddress()},
    };
    std::array<std::uint8_t, 16> status{};
    std::array<std::uint16_t, 16> firmware{};
    stimulator.getModuleStatus(status.data());
    stimulator.getModuleFirmwareVersion(firmware.data());
    for (std::size_t i = 0; i < status.size(); ++i) {
        const std::string module = "module " + std::to_string(i + 1);
        shot.identity[module + " status"] = status[i];
        shot.identity[module + " firmware"] = firmware[i];
    }
    return shot;
}

// The keys whose values differ between two snapshots of the same kind.
inline std::vector<std::string> changedKeys(const Values& a, const Values& b) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : a) {
        if (b.at(key) != value) {
            changed.push_back(key);
        }
    }
    return changed;
}

inline std::vector<std::string> changedKeys(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> changed = changedKeys(a.settings, b.settings);
    const std::vector<std::string> identity = changedKeys(a.identity, b.identity);
    changed.insert(changed.end(), identity.begin(), identity.end());
    return changed;
}

}  // namespace zstim::test
