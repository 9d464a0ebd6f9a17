// The public records keep the field order and natural alignment that
// applications compiled against the API rely on.

#include <cstddef>

#include "zstim/ZStimulator.h"

namespace {

// A field's room is the gap to the next checked offset, padding included, so a change in any
// field's width or order moves the offsets after it and fails the build here.
static_assert(sizeof(ZVersion) == 4);
static_assert(offsetof(ZDeviceInfo, motherboardFirmwareVersion) == 4);
static_assert(offsetof(ZDeviceInfo, protocolVersion) == 6);
// moduleStatus spans offsets 8 to 24, which is sixteen bytes, and moduleFirmwareVersion takes the
// last 32 of the record's 56 bytes.
static_assert(offsetof(ZDeviceInfo, moduleStatus) == 8);
static_assert(offsetof(ZDeviceInfo, moduleFirmwareVersion) == 24);
static_assert(sizeof(ZDeviceInfo) == 56);
static_assert(offsetof(ZMaximumValues, maxAmplitude) == 2);
static_assert(offsetof(ZMaximumValues, maxCharge) == 4);
static_assert(offsetof(ZMaximumValues, maxFrequency) == 8);
static_assert(sizeof(ZMaximumValues) == 12);
// maxHardVoltageLevel and minHardVoltageLevel take one byte each, at 2 and 3, so maxHardCharge
// starts at 4 with no padding before it.
static_assert(offsetof(ZReadHardwareValuesOutput, maxHardVoltageLevel) == 2);
static_assert(offsetof(ZReadHardwareValuesOutput, minHardVoltageLevel) == 3);
static_assert(offsetof(ZReadHardwareValuesOutput, maxHardCharge) == 4);
static_assert(offsetof(ZReadHardwareValuesOutput, maxHardFrequency) == 8);
static_assert(offsetof(ZReadHardwareValuesOutput, minHardFrequency) == 12);
static_assert(offsetof(ZReadHardwareValuesOutput, maxHardWidth) == 16);
static_assert(offsetof(ZReadHardwareValuesOutput, maxHardInterphase) == 18);
static_assert(offsetof(ZReadHardwareValuesOutput, moduleCount) == 20);
static_assert(sizeof(ZReadEEpromOutput) == 256);
// The six bytes from offset 2 to 8 hold amplitude1 and any unchecked fields that follow it before
// width2.
static_assert(offsetof(ZStimulusConfiguration, amplitude1) == 2);
static_assert(offsetof(ZStimulusConfiguration, width2) == 8);
static_assert(offsetof(ZStimulusConfiguration, frequency) == 12);
static_assert(offsetof(ZStimulusConfiguration, interphase) == 16);
static_assert(sizeof(ZOutputMeasurement) == 10);
static_assert(sizeof(ZMaxOutputVoltage) == 2);
static_assert(offsetof(ZTestModules, moduleResult) == 160);
static_assert(sizeof(ZElectrodeChannelMap) == 96);
static_assert(offsetof(ZGroupStimulus, pattern) == 16);
static_assert(sizeof(ZSequenceStatus) == 1);
// A handle: one pointer to the private record.
static_assert(sizeof(ZStimulator) == sizeof(void*));

}  // namespace
