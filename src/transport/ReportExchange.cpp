#include "transport/ReportExchange.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "transport/USBInterface.h"

namespace zstim {

ZResult mapDeviceStatus(std::uint8_t status) {
    if (status == 1) {
        return ZResult::Success;
    }
    if (status == 0) {
        return ZResult::DeviceFailure;
    }
    if (status <= 31) {
        return static_cast<ZResult>(-(100 + static_cast<int>(status)));
    }
    return ZResult::UnexpectedStatus;
}

namespace {

// Written only by the library's own tests; atomic, so any thread may read it.
std::atomic<int> initialTimeoutMs{kResponseTimeoutMs};

}  // namespace

void setInitialResponseTimeout(int milliseconds) { initialTimeoutMs = milliseconds; }
int initialResponseTimeout() { return initialTimeoutMs; }

namespace {

// How long an exchange waits for the answer an earlier, failed exchange may still
// get. The device answers within a few milliseconds.
constexpr int kStrayAnswerWaitMs = 50;
// A chattering device cannot keep an exchange here: at most this many reports
// are thrown away.
constexpr int kMaxStrayReports = 64;

// Waits for an answer an earlier exchange left behind and throws away what comes,
// so it is never taken for the answer to the next request.
void discardStrayAnswers(HidDevice& device) {
    std::array<std::uint8_t, kWireReportSize> scratch{};
    int timeoutMs = kStrayAnswerWaitMs;
    for (int i = 0; i < kMaxStrayReports; ++i) {
        if (device.read(scratch.data(), scratch.size(), timeoutMs) <= 0) {
            return;
        }
        timeoutMs = 0;  // it came; take whatever else is queued already
    }
}

// A failed exchange leaves the caller's response all zeros.
ZResult withoutAnswer(Report& response, ZResult result) {
    response.fill(0);
    return result;
}

}  // namespace

ZResult USBInterface::exchangeAttached(const Report& request, Report& response) {
    // One exchange at a time on the device, and a close or reopen on another
    // thread waits until this one is over: the handle is never closed under it.
    // A device that is gone fails the handle's calls, which ends the exchange.
    // The request is copied only after the lock is taken: by then the caller's
    // stores have settled, so the copy never stalls on them.
    const std::lock_guard exchangeGuard(exchangeLock_);
    OpenDevice* const device = device_.get();
    if (device == nullptr) {
        return withoutAnswer(response, ZResult::DeviceNotAttached);
    }
    if (strayAnswerPossible_) {
        discardStrayAnswers(*device->hid);
        strayAnswerPossible_ = false;
    }
    std::array<std::uint8_t, kWireReportSize> sendBuffer{};
    std::array<std::uint8_t, kWireReportSize> receiveBuffer{};
    sendBuffer[0] = 0;  // report id
    std::memcpy(sendBuffer.data() + 1, request.data(), request.size());

    // Every failure below may leave an answer on its way.
    if (device->hid->write(sendBuffer.data(), sendBuffer.size()) < 1) {
        strayAnswerPossible_ = true;
        return withoutAnswer(response, ZResult::WriteFailed);
    }
    const int received =
        device->hid->read(receiveBuffer.data(), receiveBuffer.size(), responseTimeoutMs_);
    // A failed read, no answer within the time-out, and a report longer than the
    // protocol's 64 bytes are all read failures. A short report leaves its missing
    // bytes 0.
    if (received <= 0 || received > static_cast<int>(response.size())) {
        strayAnswerPossible_ = true;
        return withoutAnswer(response, ZResult::ReadFailed);
    }
    std::copy_n(receiveBuffer.begin(), response.size(), response.begin());

    if (response[0] != request[0]) {
        strayAnswerPossible_ = true;
        return ZResult::WrongResponse;
    }
    return mapDeviceStatus(response[1]);
}

}  // namespace zstim
