// Device commands of the stimulus patterns.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

// Bytes 1 to 5 carry the id, pulses, waveform and the two amplitudes already divided by
// amplitudeScale. Bytes 6 to 13 carry width1, width2, gap and interphase as big-endian words. The
// caller's frequency never travels, only the gap that checkPattern derived from it.
ZResult USBInterface::configureStimulusPattern(std::uint8_t configId, ZWFType waveformType,
                                               std::uint8_t pulses, std::uint8_t deviceAmplitude1,
                                               std::uint8_t deviceAmplitude2, std::uint16_t width1,
                                               std::uint16_t width2, std::uint16_t gap,
                                               std::uint16_t interphase) {
    Report request = makeRequest(command::ConfigureStimulusPattern);
    request[1] = configId;
    request[2] = pulses;
    request[3] = static_cast<std::uint8_t>(waveformType);
    request[4] = deviceAmplitude1;
    request[5] = deviceAmplitude2;
    putBig16(request, 6, width1);
    putBig16(request, 8, width2);
    putBig16(request, 10, gap);
    putBig16(request, 12, interphase);
    Report response;
    return exchangeReport(request, response);
}

// configId is sent as its numeric value, so pattern 0, the device's own, can be read too.
ZResult USBInterface::readStimulusPattern(ZStimulusConfiguration* output, ZConfig configId) {
    Report request = makeRequest(command::ReadStimulusPattern);
    request[1] = static_cast<std::uint8_t>(configId);
    Report response;
    const ZResult result = exchangeReport(request, response);
    // On failure output is not written at all.
    if (result != ZResult::Success) {
        return result;
    }
    // These are the same offsets as the configure request. The frequency field is left as a period
    // in microseconds, which ZStimulator::readStimulusPattern turns back into hertz.
    output->pulses = response[2];
    output->waveformType = response[3];
    output->amplitude1 = response[4];
    output->amplitude2 = response[5];
    output->width1 = getBig16(response, 6);
    output->width2 = getBig16(response, 8);
    output->interphase = getBig16(response, 12);
    // The device stores the gap after the pulse; the period is the whole pulse.
    output->frequency = std::uint32_t{output->width1} + output->width2 + getBig16(response, 10) +
                        output->interphase;
    return result;
}

ZResult USBInterface::DisableStimulusConfiguration(std::uint8_t configId) {
    // In a maintenance request the id sits at byte 2, not byte 1.
    Report request = makeMaintenanceRequest(subcommand::DisableStimulusConfiguration);
    request[2] = configId;
    Report response;
    return exchangeReport(request, response);
}

}  // namespace zstim
