#include "transport/ReportExchange.h"

#include <algorithm>
#include <cstring>

#include "transport/DeviceTables.h"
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

// Reports still queued from an earlier command (an answer that came after its
// read gave up) would otherwise be taken as the answer to the next one. A
// chattering device cannot keep us here: at most this many are thrown away.
constexpr int kMaxStaleReports = 64;

void discardStaleReports(HidDevice& device) {
    std::array<std::uint8_t, kWireReportSize> scratch{};
    for (int i = 0; i < kMaxStaleReports; ++i) {
        if (device.read(scratch.data(), scratch.size(), 0) <= 0) {
            return;
        }
    }
}

}  // namespace

bool USBInterface::attached() const {
    const std::uint32_t index = deviceIndex_;
    return index < kMaxDevices && deviceTables().deviceAttached[index] != 0;
}

ZResult USBInterface::exchangeReport(const Report& request, Report& response) {
    if (!attached()) {
        return ZResult::DeviceNotAttached;
    }
    return exchangeAttached(request, response);
}

ZResult USBInterface::exchangeAttached(const Report& request, Report& response) {
    std::array<std::uint8_t, kWireReportSize> sendBuffer{};
    std::array<std::uint8_t, kWireReportSize> receiveBuffer{};
    sendBuffer[0] = 0;  // report id
    std::copy(request.begin(), request.end(), sendBuffer.begin() + 1);

    // The handle stays alive for this exchange even if another thread closes the
    // interface's device meanwhile; the close takes effect when we let go.
    const std::shared_ptr<OpenDevice> device = currentDevice();
    if (!device) {
        return ZResult::DeviceNotAttached;
    }
    const std::lock_guard exchangeGuard(device->exchangeLock);
    discardStaleReports(*device->hid);

    if (device->hid->write(sendBuffer.data(), sendBuffer.size()) < 1) {
        return ZResult::WriteFailed;
    }
    const int received =
        device->hid->read(receiveBuffer.data(), receiveBuffer.size(), responseTimeoutMs_);
    // A failed read, no answer within the time-out, and a report longer than the
    // protocol's 64 bytes are all read failures. A short report leaves its missing
    // bytes 0.
    if (received <= 0 || received > static_cast<int>(response.size())) {
        return ZResult::ReadFailed;
    }
    std::copy_n(receiveBuffer.begin(), response.size(), response.begin());

    if (response[0] != request[0]) {
        return ZResult::WrongResponse;
    }
    return mapDeviceStatus(response[1]);
}

}  // namespace zstim
