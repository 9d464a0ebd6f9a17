// Device commands of immediate stimulation.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {

// The channel goes in byte 1 and the pattern in byte 2; the caller has already mapped the
// electrode to its channel.
ZResult USBInterface::manualStimulus(std::uint8_t channel, ZConfig configId) {
    Report request = makeRequest(command::ManualStimulus);
    request[1] = channel;
    request[2] = static_cast<std::uint8_t>(configId);
    Report response;
    return exchangeReport(request, response);
}

ZResult USBInterface::groupStimulus(std::uint8_t beginFlag, std::uint8_t playFlag,
                                    std::uint16_t times, std::uint8_t count,
                                    ZGroupStimulus* group) {
    Report request = makeRequest(command::GroupStimulus);
    // Any flag other than 1, for example 2, is sent as 0.
    request[1] = beginFlag == 1 ? 1 : 0;
    request[2] = playFlag == 1 ? 1 : 0;
    putBig16(request, 3, times);
    // The pair count sits in byte 5, and pair k fills bytes 6 + 2k and 7 + 2k.
    request[5] = count;
    // The public member guarantees 1 to 16 pairs: they end at byte 37.
    for (std::size_t pair = 0; pair < count && pair < 16; ++pair) {
        // By this point the electrode fields hold channels, rewritten by the public member.
        request[6 + 2 * pair] = group->electrode[pair];
        request[7 + 2 * pair] = group->pattern[pair];
    }
    Report response;
    return exchangeReport(request, response);
}

}  // namespace zstim
