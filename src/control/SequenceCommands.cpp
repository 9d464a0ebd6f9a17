// Device commands that program and drive the device's sequence player.

#include "transport/ReportExchange.h"
#include "transport/USBInterface.h"

namespace zstim {
namespace {

// The sequence player reports states 0 to 5; anything above reads as 5.
constexpr std::uint8_t kHighestPlayerState = 5;

}  // namespace

// Sends the bare command and returns the exchange result; the reply carries nothing further to
// read.
ZResult USBInterface::beginningOfSequence() {
    Report response;
    return exchangeReport(makeRequest(command::BeginningOfSequence), response);
}

ZResult USBInterface::endOfSequence() {
    Report response;
    return exchangeReport(makeRequest(command::EndOfSequence), response);
}

// The channel is sent as given in byte 1 and the pattern in byte 2; mapping an electrode to its
// channel is the caller's job.
ZResult USBInterface::autoStimulus(std::uint8_t channel, ZConfig configId) {
    Report request = makeRequest(command::AutoStimulus);
    request[1] = channel;
    request[2] = static_cast<std::uint8_t>(configId);
    Report response;
    return exchangeReport(request, response);
}

// The duration goes big-endian into bytes 1 to 2, with no range check here.
ZResult USBInterface::wait(std::uint16_t duration) {
    Report request = makeRequest(command::Wait);
    putBig16(request, 1, duration);
    Report response;
    return exchangeReport(request, response);
}

ZResult USBInterface::beginningOfGroup() {
    Report response;
    return exchangeReport(makeRequest(command::BeginningOfGroup), response);
}

ZResult USBInterface::endOfGroup() {
    Report response;
    return exchangeReport(makeRequest(command::EndOfGroup), response);
}

// The repeat count goes big-endian into bytes 1 to 2, laid out like wait.
ZResult USBInterface::play(std::uint16_t times) {
    Report request = makeRequest(command::Play);
    putBig16(request, 1, times);
    Report response;
    return exchangeReport(request, response);
}

ZResult USBInterface::stop() {
    Report response;
    return exchangeReport(makeRequest(command::Stop), response);
}

ZResult USBInterface::pause() {
    Report response;
    return exchangeReport(makeRequest(command::Pause), response);
}

// The player state is read from reply byte 2, and the output is written only when the exchange
// succeeds.
ZResult USBInterface::readSequenceStatus(ZSequenceStatus* output) {
    Report response;
    const ZResult result = exchangeReport(makeRequest(command::ReadSequenceStatus), response);
    if (result == ZResult::Success) {
        output->status = response[2] > kHighestPlayerState ? kHighestPlayerState : response[2];
    }
    return result;
}

}  // namespace zstim
