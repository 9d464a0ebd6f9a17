// Device information: identity, soft safety limits and hardware limits.

#include "connection/FrequencyPeriod.h"
#include "connection/StimulatorState.h"
#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

// Sends one ReadDeviceInfo request and unpacks the reply only on success: the serial is in bytes 2
// to 5, motherboard firmware in bytes 6 to 7 and the protocol version in bytes 8 to 9, all
// big-endian, then sixteen 3-byte module records from byte 10. On failure the output is left as it
// was.
ZResult USBInterface::readDeviceInfo(ZDeviceInfo* output) {
    Report response;
    const ZResult result = exchangeReport(makeRequest(command::ReadDeviceInfo), response);
    if (result != ZResult::Success) {
        return result;
    }
    output->serialNumber = getBig32(response, 2);
    output->motherboardFirmwareVersion = getBig16(response, 6);
    output->protocolVersion = getBig16(response, 8);
    for (std::size_t module = 0; module < 16; ++module) {
        // Module m's record starts at byte 10 + 3m: module 2 has its status at byte 16 and its
        // version at bytes 17 to 18, and module 15 ends at byte 57.
        output->moduleStatus[module] = response[10 + 3 * module];
        output->moduleFirmwareVersion[module] = getBig16(response, 11 + 3 * module);
    }
    return result;
}

// The request and the reply share one layout: readWrite in byte 1, level in byte 2, amplitude in
// byte 3, charge in bytes 4 to 7 and period in bytes 8 to 11, big-endian. The values are in device
// units: amplitude already divided by the scale, and a period in microseconds.
ZResult USBInterface::stimulusMaxValues(ZMaximumValues* output, std::uint8_t readWrite,
                                        std::uint8_t level, std::uint8_t amplitude,
                                        std::uint32_t charge, std::uint32_t period) {
    Report request = makeRequest(command::StimulusMaxValues);
    request[1] = readWrite;
    request[2] = level;
    request[3] = amplitude;
    putBig32(request, 4, charge);
    putBig32(request, 8, period);
    Report response;
    const ZResult result = exchangeReport(request, response);
    if (result != ZResult::Success) {
        return result;
    }
    output->maxVoltageLevel = response[2];
    output->maxAmplitude = response[3];
    output->maxCharge = getBig32(response, 4);
    output->maxFrequency = getBig32(response, 8);  // still a period here
    return result;
}

// Unlike stimulusMaxValues, this converts both periods to hertz itself, so the output already
// holds frequencies.
ZResult USBInterface::ReadHardwareValues(ZReadHardwareValuesOutput* output) {
    Report response;
    const ZResult result =
        exchangeReport(makeMaintenanceRequest(subcommand::ReadHardwareValues), response);
    if (result != ZResult::Success) {
        return result;
    }
    output->moduleCount = response[2];
    output->maxHardVoltageLevel = response[3];
    output->minHardVoltageLevel = response[4];
    output->maxHardAmplitude = response[5];
    output->maxHardCharge = getBig32(response, 6);
    // The shortest period gives the highest frequency, the longest the lowest.
    output->maxHardFrequency = convertFrequencyPeriod(getBig32(response, 10));
    // A longest period of 250000 us becomes 4 Hz.
    output->minHardFrequency = convertFrequencyPeriod(getBig32(response, 14));
    output->maxHardWidth = getBig16(response, 18);
    output->maxHardInterphase = getBig16(response, 20);
    return result;
}

}  // namespace zstim

// Tests the connection before the output pointer, then passes the reply through unchanged; nothing
// in state is updated here.
ZResult ZStimulator::readDeviceInfo(ZDeviceInfo* output) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    return state->deviceInterface->readDeviceInfo(output);
}

// With readWrite 0 the limits are only read and no argument is checked, though all are still sent.
// With 1, each value is checked before the write, and any other readWrite value is refused.
ZResult ZStimulator::stimulusMaxValues(ZMaximumValues* output, std::uint8_t readWrite,
                                       ZOCVolt level, std::uint16_t amplitude, std::uint32_t charge,
                                       std::uint32_t frequency) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    if (readWrite != 0) {
        if (readWrite != 1) {
            return ZResult::InvalidReadWrite;
        }
        if (level < ZOCVolt::Level6 || level > ZOCVolt::Level15) {
            return ZResult::InvalidVoltage;
        }
        // maxHardAmplitude is already in caller units, scaled by ReadHardwareValues. With a scale
        // of 2, an amplitude of 1 divides to 0 and is refused.
        if (amplitude / state->amplitudeScale == 0 || amplitude > state->maxHardAmplitude) {
            return ZResult::InvalidAmplitude;
        }
        if (frequency < state->minHardFrequency || frequency > state->maxHardFrequency) {
            return ZResult::InvalidFrequency;
        }
        // Like amplitude and frequency, the soft charge limit may not exceed what
        // the hardware allows: pattern checks trust the soft limit alone.
        if (charge > state->maxHardCharge) {
            return ZResult::ChargeTooHigh;
        }
    }
    // The division truncates: 215 with a scale of 2 is sent as 107.
    const auto deviceAmplitude = static_cast<std::uint8_t>(amplitude / state->amplitudeScale);
    const ZResult result = state->deviceInterface->stimulusMaxValues(
        output, readWrite, static_cast<std::uint8_t>(level), deviceAmplitude, charge,
        zstim::convertFrequencyPeriod(frequency));
    if (result != ZResult::Success) {
        return result;
    }
    // Back in caller units, 107 times 2 gives 214, so a written amplitude may come back lower.
    output->maxAmplitude = static_cast<std::uint16_t>(output->maxAmplitude * state->amplitudeScale);
    output->maxFrequency = zstim::convertFrequencyPeriod(output->maxFrequency);
    // The soft limits are cached only on success, after a read as well as after a write.
    state->maxVoltageLevel = output->maxVoltageLevel;
    state->maxAmplitude = output->maxAmplitude;
    state->maxCharge = output->maxCharge;
    state->maxFrequency = output->maxFrequency;
    return ZResult::Success;
}

// The record is zeroed first, so a failed exchange leaves every field zero. Only on success is the
// amplitude scaled to caller units, and the hard limits kept in state are not changed here.
ZResult ZStimulator::ReadHardwareValues(ZReadHardwareValuesOutput* output) {
    if (state->connected == 0) {
        return ZResult::NotConnected;
    }
    if (output == nullptr) {
        return ZResult::NullPointer;
    }
    *output = ZReadHardwareValuesOutput{};
    const ZResult result = state->deviceInterface->ReadHardwareValues(output);
    if (result == ZResult::Success) {
        output->maxHardAmplitude =
            static_cast<std::uint16_t>(output->maxHardAmplitude * state->amplitudeScale);
    }
    return result;
}
