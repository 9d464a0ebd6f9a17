#include "transport/HotplugMonitor.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "transport/CallbackLock.h"
#include "transport/DeviceTables.h"
#include "transport/MonitorThread.h"
#include "transport/SerialNumber.h"
#include "transport/USBInterface.h"

namespace zstim {
namespace {

// The interface the monitor is reopening outside callbackLock. Its destructor
// waits here until the reopen is over. A leaf lock.
struct ReopenWatch {
    std::mutex lock;
    std::condition_variable done;
    const Interface* reopening = nullptr;
};

ReopenWatch& reopenWatch() {
    static ReopenWatch watch;
    return watch;
}

void markReopening(const Interface* device) {
    auto& watch = reopenWatch();
    const std::lock_guard guard(watch.lock);
    watch.reopening = device;
}

void reopenOver() {
    auto& watch = reopenWatch();
    {
        const std::lock_guard guard(watch.lock);
        watch.reopening = nullptr;
    }
    watch.done.notify_all();
}

bool sameDevice(const USBInterface& device, const HidDeviceEvent& event) {
    return device.vendorId() == event.vendorId && device.productId() == event.productId;
}

// The bound USB interface at index, or null. Under callbackLock.
USBInterface* boundAt(std::size_t index) {
    Interface* bound = deviceTables().interfaceTable[index];
    if (bound == nullptr || bound->getInterface() != ZInterfaceType::Usb) {
        return nullptr;
    }
    return dynamic_cast<USBInterface*>(bound);
}

void handleArrival(const HidDeviceEvent& event, std::int32_t serial) {
    auto& tables = deviceTables();
    USBInterface* device = nullptr;
    std::size_t index = 0;
    {
        // Found and marked under the lock that every write of the table takes, so
        // the interface cannot be freed until the reopen is over.
        const std::lock_guard guard(callbackLock());
        for (; index < kMaxDevices; ++index) {
            USBInterface* candidate = boundAt(index);
            if (candidate != nullptr && tables.deviceAttached[index] == 0 &&
                tables.deviceSerials[index] == serial) {
                device = candidate;
                break;
            }
        }
        // The lowest match decides; another index is not tried.
        if (device == nullptr || !sameDevice(*device, event)) {
            return;
        }
        markReopening(device);
    }
    // Opening enumerates and waits for the HID layer: not under the lock.
    if (device->openDevice() == ZResult::Success) {
        const std::lock_guard guard(callbackLock());
        // Unbound meanwhile: its callbacks are no longer the device's.
        if (tables.interfaceTable[index] == device) {
            device->notifyCallbacks(DeviceEvent::Arrival);
        }
    }
    reopenOver();
}

void handleRemoval(const HidDeviceEvent& event, std::int32_t serial) {
    auto& tables = deviceTables();
    const std::lock_guard guard(callbackLock());
    for (std::size_t index = 0; index < kMaxDevices; ++index) {
        USBInterface* device = boundAt(index);
        if (device == nullptr || tables.deviceSerials[index] != serial) {
            continue;
        }
        if (!sameDevice(*device, event)) {
            return;
        }
        device->closeDevice();
        const std::uint32_t bound = device->deviceIndex();
        if (bound < kMaxDevices) {
            tables.deviceAttached[bound] = 0;
            tables.connectedSerials[bound] = 0;
        }
        device->notifyCallbacks(DeviceEvent::Removal);
        return;
    }
}

}  // namespace

void handleDeviceEvent(const HidDeviceEvent& event) {
    // A device without a serial-number string is never opened (the scan skips
    // it), so nothing can be waiting for it.
    if (event.serialNumber.empty()) {
        return;
    }
    const std::int32_t serial = serialStringToNumber(event.serialNumber);
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        handleArrival(event, serial);
    } else {
        handleRemoval(event, serial);
    }
}

void waitUntilMonitorLetsGo(const Interface* device) {
    if (onMonitorThread()) {
        return;  // the monitor's own callback: nothing of it runs now
    }
    auto& watch = reopenWatch();
    std::unique_lock guard(watch.lock);
    watch.done.wait(guard, [&watch, device] { return watch.reopening != device; });
}

void prepareDeviceEventHandling() { (void)reopenWatch(); }

}  // namespace zstim
