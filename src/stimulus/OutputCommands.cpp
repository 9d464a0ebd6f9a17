// Device commands of the output stage: compliance voltage and measurements.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

// Byte 1 carries readWrite and byte 2 the level, for reads and writes alike. On success the
// reply's big-endian word at offsets 2 and 3 becomes output->voltage; on failure output is left
// untouched.
ZResult USBInterface::maxOutputVoltage(ZMaxOutputVoltage* output, std::uint8_t readWrite,
                                       ZOCVolt level) {
    Report request = makeRequest(command::MaxOutputVoltage);
    request[1] = readWrite;
    request[2] = static_cast<std::uint8_t>(level);
    Report response;
    const ZResult result = exchangeReport(request, response);
    if (result == ZResult::Success) {
        output->voltage = getBig16(response, 2);
    }
    return result;
}

ZResult USBInterface::measureOutputVoltage(ZOutputMeasurement* output, std::uint8_t module,
                                           std::uint8_t channel) {
    Report request = makeRequest(command::MeasureOutputVoltage);
    request[1] = module;
    request[2] = channel;
    Report response;
    const ZResult result = exchangeReport(request, response);
    if (result == ZResult::Success) {
        // Five signed samples are copied only on success, from the big-endian words at reply
        // offsets 2 to 11.
        for (std::size_t i = 0; i < 5; ++i) {
            output->measurement[i] = static_cast<std::int16_t>(getBig16(response, 2 + 2 * i));
        }
    }
    return result;
}

}  // namespace zstim
