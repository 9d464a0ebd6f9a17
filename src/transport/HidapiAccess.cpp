/*
 * Adapts hidapi to the HidAccess and HidDevice interfaces. One shared HidapiAccess enumerates
 * devices, opens them and hands out the platform's hot-plug source, and each opened handle lives
 * in a HidapiDevice. Every process-wide hidapi call, including the close that a device's
 * destruction makes, runs under one function-local mutex. Reads and writes on an open handle take
 * no lock. Enumeration copies hidapi's linked list into owned entries before the list is freed.
 */
#include "transport/HidapiAccess.h"

#include <hidapi/hidapi.h>

#include <memory>
#include <mutex>
#include <utility>

#include "transport/PlatformEventSource.h"

namespace zstim {
namespace {

// hidapi's process-wide calls (init, exit, enumerate, open, close) are not
// thread-safe; the hot-plug thread opens and closes devices while an application
// thread may scan, so all of them run under this one lock.
std::mutex& hidapiLock() {
    static std::mutex lock;
    return lock;
}

// Owners of what hidapi hands out; each frees it when it goes, also when copying
// out of it throws.
struct CloseHandle {
    void operator()(hid_device* device) const { hid_close(device); }
};
using HandleOwner = std::unique_ptr<hid_device, CloseHandle>;

struct FreeEnumeration {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};
using EnumerationOwner = std::unique_ptr<hid_device_info, FreeEnumeration>;

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(HandleOwner device) : device_(std::move(device)) {}
    // The close runs under the shared lock because hid_close is one of the process-wide calls that
    // must not overlap an enumerate or open on the hot-plug thread.
    ~HidapiDevice() override {
        const std::lock_guard guard(hidapiLock());
        device_.reset();
    }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    // Neither write nor read takes hidapiLock, so I/O on one handle can run while another thread
    // scans. The result of each hidapi call is passed through unchanged.
    int write(const std::uint8_t* data, std::size_t length) override {
        return hid_write(device_.get(), data, length);
    }
    int read(std::uint8_t* data, std::size_t length, int timeoutMs) override {
        return hid_read_timeout(device_.get(), data, length, timeoutMs);
    }

private:
    HandleOwner device_;
};

class HidapiAccess final : public HidAccess {
public:
    int init() override {
        const std::lock_guard guard(hidapiLock());
        return hid_init();
    }

    void exit() override {
        const std::lock_guard guard(hidapiLock());
        hid_exit();
    }

    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId,
                                          std::uint16_t productId) override {
        const std::lock_guard guard(hidapiLock());
        std::vector<HidDeviceEntry> entries;
        const EnumerationOwner list(hid_enumerate(vendorId, productId));
        for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
            HidDeviceEntry entry;
            // A null path becomes an empty string. A null serial leaves hasSerialNumber false, so
            // callers can tell a missing serial-number string from an empty one.
            entry.path = info->path != nullptr ? info->path : "";
            entry.vendorId = info->vendor_id;
            entry.productId = info->product_id;
            entry.hasSerialNumber = info->serial_number != nullptr;
            if (entry.hasSerialNumber) {
                entry.serialNumber = info->serial_number;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::unique_ptr<HidDevice> open(const std::string& path) override {
        const std::lock_guard guard(hidapiLock());
        HandleOwner device(hid_open_path(path.c_str()));
        // A failed open gives null and keeps nothing. Only a valid handle gets wrapped, and the
        // lock is still held while it is wrapped.
        if (!device) {
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(std::move(device));
    }

    std::unique_ptr<HidEventSource> watchDevices() override { return platformEventSource(); }
};

}  // namespace

std::shared_ptr<HidAccess> hidapiAccess() {
    // The one instance for the process, so HidLibraryUse, which counts users per access pointer,
    // counts every default user against a single layer.
    static const auto instance = std::make_shared<HidapiAccess>();
    return instance;
}

}  // namespace zstim
