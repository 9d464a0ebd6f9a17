// Device commands that switch current modules on and off.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

ZResult USBInterface::enableModule(std::uint8_t moduleIndex) {
    Report request = makeRequest(command::EnableModule);
    request[1] = moduleIndex;
    Report response;
    return exchangeReport(request, response);
}

ZResult USBInterface::disableModule(std::uint8_t moduleIndex) {
    Report request = makeRequest(command::DisableModule);
    request[1] = moduleIndex;
    Report response;
    return exchangeReport(request, response);
}

}  // namespace zstim
