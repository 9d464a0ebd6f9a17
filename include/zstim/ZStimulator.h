#ifndef ZSTIM_ZSTIMULATOR_H
#define ZSTIM_ZSTIMULATOR_H

// Host-side control library of the multi-channel electrical neural stimulator.
//
// One ZStimulator object drives one stimulator (USB HID, vendor id 0x04D8,
// product id 0x003F). A process serves up to 12 of them. Every member that can
// fail returns a ZResult: 0 for success, a negative code otherwise. Only the
// constructor throws (maxStimulatorError, when 12 objects exist).
//
// This header compiles as C++14 and is all an application needs.

#include <cstdint>
#include <memory>
#include <vector>

#include "zstim_export.h"

// Result codes. -100 to -131 are the device's status byte n mapped to -(100 + n);
// the library's own argument checks return the same codes for the same faults.
enum ZResult : std::int32_t {
    Success = 0,
    NotImplemented = -1,
    UnexpectedStatus = -2,
    OpenFailed = -3,
    NullPointer = -4,
    InvalidSelection = -5,
    DeviceNotFound = -6,
    ParamsTooSmall = -8,
    NotConnected = -9,
    AlreadyConnected = -10,
    DeviceNotAttached = -12,
    // The command may have reached the device even so: check the device's state
    // (for example readSequenceStatus) before repeating a stimulation.
    WriteFailed = -17,
    ReadFailed = -18,  // also: no answer within 5 seconds
    InvalidCallbackIndex = -20,
    CallbackSlotConflict = -21,
    FirmwareTooOld = -22,
    NoDeviceSelected = -24,
    DeviceFailure = -100,
    DeviceStatus2 = -102,
    InvalidTriggerType = -103,
    InvalidElectrode = -104,
    InvalidConfiguration = -105,
    InvalidGroupCount = -106,
    InvalidReadWrite = -107,
    InvalidVoltage = -108,
    InvalidAmplitude = -109,
    InvalidWaveformType = -110,
    InvalidPulses = -111,
    InvalidWidth = -112,
    DeviceStatus13 = -113,
    InvalidInterphase = -114,
    DeviceStatus15 = -115,
    InvalidModule = -116,
    TooFewEnabledModules = -117,
    InvalidModuleNumber = -118,
    DuplicateElectrode = -119,
    DeviceStatus20 = -120,
    ConfigurationNotDefined = -121,
    ChargeNotBalanced = -122,
    ChargeTooHigh = -123,
    AmplitudeTooHigh = -124,
    DeviceStatus25 = -125,
    VoltageAboveLimit = -126,
    ModuleAlreadyDisabled = -127,
    ModuleAlreadyEnabled = -128,
    InvalidFrequency = -129,
    FrequencyTooHigh = -130,
    DeviceLocked = -131,
    WrongResponse = -132
};

// Kind of device interface; connect() accepts both and treats them alike.
enum ZInterfaceType : std::int32_t { Default = 0, Usb = 1 };

// Stimulus pattern ids. 1 to 15 are the caller's; 0 is the device's own test pattern.
enum ZConfig : std::int32_t {
    Config0 = 0,
    Config1 = 1,
    Config2 = 2,
    Config3 = 3,
    Config4 = 4,
    Config5 = 5,
    Config6 = 6,
    Config7 = 7,
    Config8 = 8,
    Config9 = 9,
    Config10 = 10,
    Config11 = 11,
    Config12 = 12,
    Config13 = 13,
    Config14 = 14,
    Config15 = 15
};

// The two waveform types the device knows.
enum ZWFType : std::int32_t { Waveform0 = 0, Waveform1 = 1 };

// Output compliance-voltage levels; the volts of each level are the device's.
enum ZOCVolt : std::int32_t {
    Level0 = 0,
    Level1 = 1,
    Level2 = 2,
    Level3 = 3,
    Level4 = 4,
    Level5 = 5,
    Level6 = 6,
    Level7 = 7,
    Level8 = 8,
    Level9 = 9,
    Level10 = 10,
    Level11 = 11,
    Level12 = 12,
    Level13 = 13,
    Level14 = 14,
    Level15 = 15
};

// The device's three trigger modes.
enum ZTriggerType : std::int32_t { Mode1 = 1, Mode2 = 2, Mode3 = 3 };

// Filled by libVersion.
struct ZVersion {
    std::uint32_t version;
};

// Filled by readDeviceInfo. Bits 16 to 23 of the serial number are the device type.
struct ZDeviceInfo {
    std::uint32_t serialNumber;
    std::uint16_t motherboardFirmwareVersion;
    std::uint16_t protocolVersion;
    std::uint8_t moduleStatus[16];  // 0 absent, 1 enabled, 2 disabled
    std::uint16_t moduleFirmwareVersion[16];
};

// Soft safety limits, filled by stimulusMaxValues.
struct ZMaximumValues {
    std::uint8_t maxVoltageLevel;
    std::uint16_t maxAmplitude;  // microamperes
    std::uint32_t maxCharge;     // amplitude x width
    std::uint32_t maxFrequency;  // hertz
};

// Limits of the hardware itself, filled by ReadHardwareValues.
struct ZReadHardwareValuesOutput {
    std::uint16_t maxHardAmplitude;
    std::uint8_t maxHardVoltageLevel;
    std::uint8_t minHardVoltageLevel;
    std::uint32_t maxHardCharge;
    std::uint32_t maxHardFrequency;
    std::uint32_t minHardFrequency;
    std::uint16_t maxHardWidth;
    std::uint16_t maxHardInterphase;
    std::uint8_t moduleCount;
};

// The device's 256-byte EEPROM, byte i at index i.
struct ZReadEEpromOutput {
    std::uint8_t eeprom[256];
};

// One stored stimulus pattern in caller units.
struct ZStimulusConfiguration {
    std::uint8_t waveformType;
    std::uint8_t pulses;
    std::uint16_t amplitude1;  // microamperes
    std::uint16_t amplitude2;  // microamperes
    std::uint16_t width1;      // microseconds
    std::uint16_t width2;      // microseconds
    std::uint32_t frequency;   // hertz
    std::uint16_t interphase;  // microseconds
};

// Voltages sampled by one module, in the device's order and units.
struct ZOutputMeasurement {
    std::int16_t measurement[5];
};

// The device's output-voltage setting, in the device's units.
struct ZMaxOutputVoltage {
    std::uint16_t voltage;
};

// Result of the module self-test: 0 unavailable or not measured, 2 disabled,
// 3 passed, 4 failed.
struct ZTestModules {
    ZOutputMeasurement moduleMeasurement[16];
    std::int32_t moduleResult[16];
};

// Device channel of electrodes 1-32, 33-64 and 65-96.
struct ZElectrodeChannelMap {
    std::uint8_t bank1[32];
    std::uint8_t bank2[32];
    std::uint8_t bank3[32];
};

// Up to 16 electrode/pattern pairs stimulated at once.
struct ZGroupStimulus {
    std::uint8_t electrode[16];
    std::uint8_t pattern[16];
};

// State of the device's sequence player, 0 to 5.
struct ZSequenceStatus {
    std::uint8_t status;
};

struct StimulatorState;

class ZSTIM_API ZStimulator {
public:
    // Thrown by value by the constructor when 12 objects already exist.
    class maxStimulatorError {};

    ZStimulator();
    ~ZStimulator();
    ZStimulator(const ZStimulator&) = delete;
    ZStimulator& operator=(const ZStimulator&) = delete;

    // Discovery and selection. A scan closes every connection in the process and
    // unbinds every object; call it while no other thread is using an object, and
    // setDevice again afterwards. An index names one object at a time: setting a
    // second object to it disconnects and unbinds the first.
    static ZResult scanForDevices(std::vector<std::uint32_t>& serialNumbers);
    ZResult setDevice(std::uint32_t index);
    ZResult libVersion(ZVersion* output);
    std::int8_t isConnected();
    ZInterfaceType getInterface();

    // Connection and cached identity and limits.
    ZResult connect(ZInterfaceType type, void* details);
    ZResult disconnect();
    std::uint32_t getSerialNumber();
    std::uint16_t getMotherboardFirmwareVersion();
    std::uint16_t getProtocolVersion();
    std::uint32_t getMinMaxAmplitude();
    ZResult getModuleFirmwareVersion(std::uint16_t* array);
    ZResult getModuleStatus(std::uint8_t* array);
    std::uint32_t getUSBAddress();
    std::uint32_t getMaxHardCharge();
    std::uint32_t getMinHardFrequency();
    std::uint32_t getMaxHardFrequency();
    std::uint8_t getNumberModules();
    std::uint16_t getMaxHardWidth();
    std::uint16_t getMaxHardInterphase();
    std::int8_t isSafetyDisabled();
    std::int8_t isDeviceLocked();

    // Device information.
    ZResult readDeviceInfo(ZDeviceInfo* output);
    ZResult stimulusMaxValues(ZMaximumValues* output, std::uint8_t readWrite, ZOCVolt level,
                              std::uint16_t amplitude, std::uint32_t charge,
                              std::uint32_t frequency);
    ZResult ReadHardwareValues(ZReadHardwareValuesOutput* output);

    // EEPROM maintenance.
    ZResult ReadEeprom(ZReadEEpromOutput* output);
    ZResult WriteEEProm(std::uint8_t address, std::uint8_t value);
    ZResult EraseEeprom();
    ZResult ResetStimulator();

    // Stimulus patterns.
    ZResult configureStimulusPattern(ZConfig configId, ZWFType waveformType, std::uint8_t pulses,
                                     std::uint16_t amplitude1, std::uint16_t amplitude2,
                                     std::uint16_t width1, std::uint16_t width2,
                                     std::uint32_t frequency, std::uint16_t interphase);
    ZResult readStimulusPattern(ZStimulusConfiguration* output, ZConfig configId);
    ZResult DisableStimulusConfiguration(std::uint8_t configId);

    // Output voltage and module tests.
    ZResult maxOutputVoltage(ZMaxOutputVoltage* output, std::uint8_t readWrite, ZOCVolt level);
    ZResult measureOutputVoltage(ZOutputMeasurement* output, std::uint8_t module,
                                 std::uint8_t electrode);
    ZResult testModules(ZTestModules* output);

    // Modules and electrode channel map.
    ZResult enableModule(std::uint8_t module);
    ZResult disableModule(std::uint8_t module);
    ZResult updateElectrodeChannelMap(ZElectrodeChannelMap* map);

    // Immediate stimulation.
    ZResult manualStimulus(std::uint8_t electrode, ZConfig configId);
    ZResult groupStimulus(std::uint8_t beginFlag, std::uint8_t playFlag, std::uint16_t times,
                          std::uint8_t count, ZGroupStimulus* group);

    // Sequence programming and playback.
    ZResult beginningOfSequence();
    ZResult endOfSequence();
    ZResult autoStimulus(std::uint8_t electrode, ZConfig configId);
    ZResult wait(std::uint16_t duration);
    ZResult beginningOfGroup();
    ZResult endOfGroup();
    ZResult play(std::uint16_t times);
    ZResult stop();
    ZResult pause();
    ZResult readSequenceStatus(ZSequenceStatus* output);

    // Hardware trigger.
    ZResult triggerStimulus(ZTriggerType triggerType);
    ZResult stopTriggerStimulus();

private:
    std::unique_ptr<StimulatorState> state;
};

#endif
