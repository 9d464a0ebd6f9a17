// Device commands of triggered stimulation.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

// The type is sent as one byte in byte 1 and is not range-checked here; the public member limits
// it to 1 to 3.
ZResult USBInterface::triggerStimulus(ZTriggerType triggerType) {
    Report request = makeRequest(command::TriggerStimulus);
    request[1] = static_cast<std::uint8_t>(triggerType);
    Report response;
    return exchangeReport(request, response);
}

// A bare command, which the public member allows even on a locked device.
ZResult USBInterface::stopTriggerStimulus() {
    Report response;
    return exchangeReport(makeRequest(command::StopTriggerStimulus), response);
}

}  // namespace zstim
