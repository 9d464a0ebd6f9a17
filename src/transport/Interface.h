#pragma once

#include <cstdint>

#include "zstim/ZStimulator.h"

namespace zstim {

// What setDeviceIdentity reads: four 32-bit words, size first.
struct ConnectionParams {
    std::uint32_t size;
    std::uint32_t reserved;
    std::uint32_t vendorId;
    std::uint32_t productId;
};

// Events the hot-plug monitor hands to an interface's callbacks.
enum DeviceEvent : std::int32_t { Arrival = 0, Removal = 1 };

using DeviceEventCallback = void (*)(std::int32_t event, void* userData);

// The device as the public members see it. Operations are declared in their
// fixed slot order; each returns a ZResult unless noted.
class Interface {
public:
    virtual ~Interface() = default;
    Interface() = default;
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Device management.
    virtual ZResult closeDevice() = 0;
    virtual ZResult shutdownMonitor() = 0;
    virtual ZResult selectDevice(std::uint32_t index) = 0;
    virtual ZResult openDevice() = 0;
    virtual ZResult setDeviceIdentity(const ConnectionParams* params) = 0;
    virtual ZResult registerCallback(std::int32_t index, DeviceEventCallback callback,
                                     void* userData) = 0;
    virtual ZResult unregisterCallback(std::int32_t index) = 0;

    // Device commands: each is one exchange (ReadEeprom is five).
    virtual ZResult manualStimulus(std::uint8_t channel, ZConfig configId) = 0;
    virtual ZResult measureOutputVoltage(ZOutputMeasurement* output, std::uint8_t module,
                                         std::uint8_t channel) = 0;
    virtual ZResult beginningOfSequence() = 0;
    virtual ZResult endOfSequence() = 0;
    virtual ZResult autoStimulus(std::uint8_t channel, ZConfig configId) = 0;
    virtual ZResult wait(std::uint16_t duration) = 0;
    virtual ZResult beginningOfGroup() = 0;
    virtual ZResult endOfGroup() = 0;
    virtual ZResult play(std::uint16_t times) = 0;
    virtual ZResult stop() = 0;
    virtual ZResult pause() = 0;
    virtual ZResult maxOutputVoltage(ZMaxOutputVoltage* output, std::uint8_t readWrite,
                                     ZOCVolt level) = 0;
    virtual ZResult readDeviceInfo(ZDeviceInfo* output) = 0;
    virtual ZResult enableModule(std::uint8_t moduleIndex) = 0;
    virtual ZResult disableModule(std::uint8_t moduleIndex) = 0;
    virtual ZResult configureStimulusPattern(std::uint8_t configId, ZWFType waveformType,
                                             std::uint8_t pulses, std::uint8_t deviceAmplitude1,
                                             std::uint8_t deviceAmplitude2, std::uint16_t width1,
                                             std::uint16_t width2, std::uint16_t gap,
                                             std::uint16_t interphase) = 0;
    // Fills the record in device units, with the period in `frequency`.
    virtual ZResult readStimulusPattern(ZStimulusConfiguration* output, ZConfig configId) = 0;
    virtual ZResult readSequenceStatus(ZSequenceStatus* output) = 0;
    // Amplitude in device units; answers the period in `maxFrequency`.
    virtual ZResult stimulusMaxValues(ZMaximumValues* output, std::uint8_t readWrite,
                                      std::uint8_t level, std::uint8_t amplitude,
                                      std::uint32_t charge, std::uint32_t period) = 0;
    virtual ZResult groupStimulus(std::uint8_t beginFlag, std::uint8_t playFlag,
                                  std::uint16_t times, std::uint8_t count,
                                  ZGroupStimulus* group) = 0;
    virtual ZResult triggerStimulus(ZTriggerType triggerType) = 0;
    virtual ZResult stopTriggerStimulus() = 0;
    virtual ZResult WriteEEProm(std::uint8_t address, std::uint8_t value) = 0;
    virtual ZResult ReadEeprom(ZReadEEpromOutput* output) = 0;
    virtual ZResult EraseEeprom() = 0;
    virtual ZResult DisableStimulusConfiguration(std::uint8_t configId) = 0;
    // Answers frequencies already converted and the amplitude in device units.
    virtual ZResult ReadHardwareValues(ZReadHardwareValuesOutput* output) = 0;

    // Unbinds the interface from its device index (used by the scan).
    virtual ZResult releaseDevice() = 0;
    // Not a ZResult: the kind of interface.
    virtual ZInterfaceType getInterface() = 0;

    // Leaves the device index without touching the device or the serial tables:
    // the object this interface serves no longer names that index.
    virtual void unbindDevice() = 0;
};

}  // namespace zstim
