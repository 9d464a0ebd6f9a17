// Identity, hardware limits and the writable soft safety limits.
#include "Firmware.h"

namespace zstim::sim {

namespace {

// The soft voltage-level limit the device accepts, whatever its hardware range.
constexpr std::uint8_t kLowestSoftLevel = 6;
constexpr std::uint8_t kHighestSoftLevel = 15;

}  // namespace

Payload Firmware::deviceInfo(const Payload& request) const {
    Payload response = answer(request, status::Success);
    writeU32(response, 2, serialNumber_);
    writeU16(response, 6, motherboardFirmware_);
    writeU16(response, 8, protocolVersion_);
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        const ModuleSetup& module = modules_[i];
        response[10 + 3 * i] = module.status;
        writeU16(response, 11 + 3 * i, module.status != 0 ? module.firmwareVersion : 0);
    }
    return response;
}

Payload Firmware::hardwareValues(const Payload& request) const {
    Payload response = answer(request, status::Success);
    response[2] = hardware_.moduleCount;
    response[3] = hardware_.maxVoltageLevel;
    response[4] = hardware_.minVoltageLevel;
    response[5] = hardware_.maxAmplitude;
    writeU32(response, 6, hardware_.maxCharge);
    writeU32(response, 10, hardware_.shortestPeriod);
    writeU32(response, 14, hardware_.longestPeriod);
    writeU16(response, 18, hardware_.maxWidth);
    writeU16(response, 20, hardware_.maxInterphase);
    return response;
}

// Reads, or writes and then reads back, the soft limits. The level limit lies in
// 6 to 15, amplitude and frequency within what the hardware can do; the charge
// limit is the host's to choose.
Payload Firmware::softLimits(const Payload& request) {
    const std::uint8_t readWrite = request[1];
    if (readWrite > 1) {
        return answer(request, status::InvalidReadWrite);
    }
    if (readWrite == 1) {
        const std::uint8_t level = request[2];
        const std::uint8_t amplitude = request[3];
        const std::uint32_t period = readU32(request, 8);
        if (level < kLowestSoftLevel || level > kHighestSoftLevel) {
            return answer(request, status::InvalidVoltage);
        }
        if (amplitude == 0 || amplitude > hardware_.maxAmplitude) {
            return answer(request, status::InvalidAmplitude);
        }
        if (period < hardware_.shortestPeriod || period > hardware_.longestPeriod) {
            return answer(request, status::InvalidFrequency);
        }
        soft_ = SoftLimitSetup{level, amplitude, readU32(request, 4), period};
        // The output never stays above a lowered voltage limit.
        if (outputLevel_ > level && !eeprom_.safetyDisabled()) {
            outputLevel_ = level;
        }
    }
    Payload response = answer(request, status::Success);
    response[2] = soft_.maxVoltageLevel;
    response[3] = soft_.maxAmplitude;
    writeU32(response, 4, soft_.maxCharge);
    writeU32(response, 8, soft_.period);
    return response;
}

}  // namespace zstim::sim
