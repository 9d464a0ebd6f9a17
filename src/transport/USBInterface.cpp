#include "transport/USBInterface.h"

#include <mutex>
#include <optional>
#include <string>

#include "transport/CallbackLock.h"
#include "transport/DeviceTables.h"
#include "transport/HotplugMonitor.h"
#include "transport/MonitorThread.h"
#include "transport/SerialNumber.h"
#include "transport/StimulatorIdentity.h"

namespace zstim {
namespace {

bool validSlot(std::int32_t index) { return index == 0 || index == 1; }

}  // namespace

USBInterface::USBInterface(std::uint32_t vendorId, std::uint32_t productId)
    : vendorId_(vendorId), productId_(productId) {
    (void)callbackLock();  // ready before any hot-plug thread can need it
    addMonitorUser();
}

// Called holding no lock: the last interface going joins the monitor thread.
USBInterface::~USBInterface() {
    shutdownMonitor();
    closeDevice();
    // Unbound now, so the monitor cannot find this interface again; it may still
    // be reopening it from an earlier event.
    waitUntilMonitorLetsGo(this);
    removeMonitorUser();
}

ZResult USBInterface::closeDevice() {
    std::unique_ptr<OpenDevice> closing;
    {
        const std::lock_guard guard(exchangeLock_);
        closing.swap(device_);
    }
    // The handle closes here, outside the lock.
    return ZResult::Success;
}

bool USBInterface::deviceOpen() const {
    const std::lock_guard guard(exchangeLock_);
    return device_ != nullptr;
}

void USBInterface::unbindDevice() {
    const std::lock_guard guard(callbackLock());
    if (!selected_) {
        return;
    }
    selected_ = false;
    auto& tables = deviceTables();
    const std::uint32_t index = deviceIndex_;
    Interface* self = this;
    // When two objects were set to the same index, the later one holds the entry;
    // the earlier one leaving must not unbind it or mark its device absent.
    if (tables.interfaceTable[index].compare_exchange_strong(self, nullptr)) {
        tables.deviceAttached[index] = 0;
    }
}

// The callbacks and the binding go first, so the monitor neither finds nor tells
// this interface any more while it stops. The monitor itself stays while other
// interfaces live: they still need it.
ZResult USBInterface::shutdownMonitor() {
    (void)unregisterCallback(0);
    (void)unregisterCallback(1);
    unbindDevice();
    stopMonitorIfLastUser();
    return closeDevice();
}

ZResult USBInterface::selectDevice(std::uint32_t index) {
    auto& tables = deviceTables();
    // The object this interface serves leaves its old index whatever the new one
    // is; staying bound there would let a later connect open a device the object
    // no longer names.
    const std::lock_guard guard(callbackLock());
    unbindDevice();
    if (index >= tables.deviceCount) {
        return ZResult::InvalidSelection;
    }
    deviceIndex_ = index;
    selected_ = true;
    tables.interfaceTable[index] = this;
    return ZResult::Success;
}

ZResult USBInterface::openDevice() {
    if (!selected_) {
        return ZResult::NoDeviceSelected;
    }
    startMonitor();
    closeDevice();

    auto& tables = deviceTables();
    const std::uint32_t index = deviceIndex_;
    const auto access = currentHidAccess();
    const auto vendor = static_cast<std::uint16_t>(vendorId_);
    const auto product = static_cast<std::uint16_t>(productId_);

    // First pass: find the selected device by the value of its serial number and
    // keep its exact serial-number string. Entries without one (or with an empty
    // one, which would read as 0) cannot be it.
    std::optional<std::wstring> serialString;
    for (const HidDeviceEntry& entry : access->enumerate(vendor, product)) {
        if (entry.vendorId != kStimulatorVendorId || entry.productId != kStimulatorProductId ||
            !hasSerialNumberString(entry)) {
            continue;
        }
        if (serialStringToNumber(entry.serialNumber) == tables.deviceSerials[index]) {
            serialString = entry.serialNumber;
            break;
        }
    }
    if (!serialString) {
        return ZResult::DeviceNotFound;
    }

    // Second pass: open the entry whose string is identical, character for character.
    std::unique_ptr<HidDevice> opened;
    for (const HidDeviceEntry& entry : access->enumerate(vendor, product)) {
        if (entry.vendorId != vendor || entry.productId != product ||
            !hasSerialNumberString(entry) || entry.serialNumber != *serialString) {
            continue;
        }
        if (!entry.path.empty()) {
            opened = access->open(entry.path);
        }
        break;
    }
    if (!opened) {
        return ZResult::OpenFailed;
    }
    auto device = std::make_unique<OpenDevice>(access);
    device->hid = std::move(opened);
    {
        const std::lock_guard guard(exchangeLock_);
        device.swap(device_);  // a device another thread opened meanwhile goes
    }
    tables.deviceAttached[index] = 1;
    return ZResult::Success;
}

ZResult USBInterface::setDeviceIdentity(const ConnectionParams* params) {
    if (params == nullptr) {
        return ZResult::NullPointer;
    }
    if (params->size < sizeof(ConnectionParams)) {
        return ZResult::ParamsTooSmall;
    }
    vendorId_ = params->vendorId;
    productId_ = params->productId;
    return ZResult::Success;
}

ZResult USBInterface::registerCallback(std::int32_t index, DeviceEventCallback callback,
                                       void* userData) {
    if (callback == nullptr) {
        return ZResult::NullPointer;
    }
    if (!validSlot(index)) {
        return ZResult::InvalidCallbackIndex;
    }
    const std::lock_guard guard(callbackLock());
    const auto slot = static_cast<std::size_t>(index);
    if (callbacks_[slot] != nullptr) {
        return ZResult::CallbackSlotConflict;
    }
    callbackData_[slot] = userData;
    callbacks_[slot] = callback;
    return ZResult::Success;
}

ZResult USBInterface::unregisterCallback(std::int32_t index) {
    if (!validSlot(index)) {
        return ZResult::InvalidCallbackIndex;
    }
    const std::lock_guard guard(callbackLock());
    const auto slot = static_cast<std::size_t>(index);
    if (callbacks_[slot] == nullptr) {
        return ZResult::CallbackSlotConflict;
    }
    callbacks_[slot] = nullptr;
    callbackData_[slot] = nullptr;
    return ZResult::Success;
}

void USBInterface::notifyCallbacks(DeviceEvent event) {
    const std::lock_guard guard(callbackLock());
    for (std::size_t slot = 0; slot < callbacks_.size(); ++slot) {
        if (callbacks_[slot] != nullptr) {
            callbacks_[slot](event, callbackData_[slot]);
        }
    }
}

ZResult USBInterface::releaseDevice() {
    const std::lock_guard guard(callbackLock());
    closeDevice();
    if (!selected_) {
        return ZResult::Success;
    }
    const std::uint32_t oldIndex = deviceIndex_;
    unbindDevice();
    deviceIndex_ = 0;
    auto& tables = deviceTables();
    tables.connectedSerials[oldIndex] = 0;
    tables.deviceSerials[oldIndex] = 0;
    return ZResult::Success;
}

ZInterfaceType USBInterface::getInterface() { return ZInterfaceType::Usb; }

}  // namespace zstim
