#ifndef ZSTIM_HID_ACCESS_H
#define ZSTIM_HID_ACCESS_H

// The one seam between libzstim and the HID layer. Every HID call of the library
// goes through the HidAccess in force for the process: hidapi by default, or a
// replacement such as the virtual stimulator bus (zstim/sim.h) while it lives.
// Applications that only drive stimulators never need this header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zstim_export.h"

namespace zstim {

// One entry of a HID enumeration, copied out of the HID layer's own list.
struct HidDeviceEntry {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool hasSerialNumber = false;  // false when the device has no serial-number string
    std::wstring serialNumber;
};

// An open HID device. Destroying it closes the device.
class ZSTIM_API HidDevice {
public:
    HidDevice() = default;
    virtual ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    // Writes one output report (report id first). Returns the bytes written, or -1.
    virtual int write(const std::uint8_t* data, std::size_t length) = 0;
    // Reads one input report into data. Returns the bytes read, 0 when none arrived
    // within timeoutMs (0 polls), or -1 when the read failed.
    virtual int read(std::uint8_t* data, std::size_t length, int timeoutMs) = 0;
};

// A device arriving on the bus or leaving it, as a hot-plug event source reports
// it.
struct HidDeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The device's serial-number string, exactly as enumeration reports it;
    // empty when the device has none.
    std::wstring serialNumber;
};

// The HID layer's arrival and removal events, delivered one at a time and in
// order to the hot-plug monitor's thread.
class ZSTIM_API HidEventSource {
public:
    HidEventSource() = default;
    virtual ~HidEventSource();
    HidEventSource(const HidEventSource&) = delete;
    HidEventSource& operator=(const HidEventSource&) = delete;
    // Waits for the next event and fills event. Returns false, event untouched,
    // once stop() was called or the source can deliver no more.
    virtual bool next(HidDeviceEvent& event) = 0;
    // Ends a waiting next() at once, and every later one. Callable from any
    // thread, also while next() waits.
    virtual void stop() = 0;
};

// The HID layer's process-wide operations.
class ZSTIM_API HidAccess {
public:
    HidAccess() = default;
    virtual ~HidAccess();
    HidAccess(const HidAccess&) = delete;
    HidAccess& operator=(const HidAccess&) = delete;
    // Set-up and release of the layer (hid_init, hid_exit). The library calls
    // init when its first user arrives and exit when its last user goes.
    virtual int init() = 0;  // 0 on success
    virtual void exit() = 0;
    // Lists the devices with this vendor and product id, in the layer's order.
    virtual std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId,
                                                  std::uint16_t productId) = 0;
    // Opens the device at path; null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
    // A new source of this layer's arrival and removal events, or null when it
    // cannot watch the bus (then devices get no hot-plug handling).
    virtual std::unique_ptr<HidEventSource> watchDevices();
};

// The HID access in force now. Never null.
ZSTIM_API std::shared_ptr<HidAccess> currentHidAccess();

// Puts access in force for the whole process; null puts hidapi back. Devices
// opened through the previous access stay usable until they are closed.
ZSTIM_API void installHidAccess(std::shared_ptr<HidAccess> access);

}  // namespace zstim

#endif
