#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "transport/Interface.h"

// The private record behind each ZStimulator: binding, connection, identity, soft
// and hard limits, per-module arrays, and the flags every operation checks.
// Defaults are those after construction; disconnect() restores the limits.
struct StimulatorState {
    static constexpr std::size_t kModules = 16;
    static constexpr std::size_t kElectrodeMapSize = 97;

    StimulatorState();

    std::uint32_t deviceIndex = 0;  // meaningful once deviceSelected is 1
    std::uint8_t connected = 0;
    std::uint8_t maxVoltageLevel = 15;
    std::uint16_t maxAmplitude = 215;
    std::uint32_t maxCharge = 950000;
    std::uint32_t maxFrequency = 5000;
    std::array<std::uint32_t, kModules> moduleStatus{};
    std::uint16_t enabledModuleCount = 0;
    std::uint32_t serialNumber = 0xFFFFFFFF;
    std::uint16_t motherboardFirmwareVersion = 0;
    std::uint16_t protocolVersion = 0;
    std::array<std::uint16_t, kModules> moduleFirmwareVersion{};
    std::array<std::uint8_t, kModules> configurationDefined{};
    std::uint8_t inGroup = 0;
    std::uint8_t groupStimulusCount = 0;
    std::array<std::uint8_t, kElectrodeMapSize>
        electrodeChannelMap{};  // identity, set by the constructor
    std::uint8_t amplitudeScale = 1;
    std::uint8_t deviceType = 0;
    std::uint8_t moduleCount = 16;
    std::uint8_t maxHardVoltageLevel = 15;
    std::uint8_t minHardVoltageLevel = 7;
    std::uint16_t maxHardAmplitude = 215;
    std::uint32_t maxHardCharge = 950000;
    std::uint32_t maxHardFrequency = 5000;
    std::uint32_t minHardFrequency = 4;
    std::uint16_t maxHardWidth = 65535;
    std::uint16_t maxHardInterphase = 65535;
    std::uint8_t safetyDisabled = 0;
    std::uint8_t deviceLocked = 1;
    std::unique_ptr<zstim::Interface> deviceInterface;
    std::uint32_t deviceSelected = 0;
};
