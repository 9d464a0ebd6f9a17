#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "zstim/hid_access.h"

struct udev;
struct udev_monitor;
struct udev_device;

namespace zstim {

// Arrival and removal of HID devices as udev announces them on its netlink
// socket. A device arrives with its hidraw node (usable from that moment) and
// leaves with its hid device, the only removal that still names its ids and
// serial number. Devices without a serial-number string are never reported.
class UdevEventSource final : public HidEventSource {
public:
    // A source listening from now on; null when udev or the wake-up descriptor
    // cannot be set up.
    static std::unique_ptr<UdevEventSource> create();

    ~UdevEventSource() override;
    UdevEventSource(const UdevEventSource&) = delete;
    UdevEventSource& operator=(const UdevEventSource&) = delete;

    bool next(HidDeviceEvent& event) override;
    void stop() override;

private:
    struct UdevUnref {
        void operator()(udev* context) const;
    };
    struct MonitorUnref {
        void operator()(udev_monitor* monitor) const;
    };
    using UdevOwner = std::unique_ptr<udev, UdevUnref>;
    using MonitorOwner = std::unique_ptr<udev_monitor, MonitorUnref>;

    // Closes its file descriptor when it goes.
    class Descriptor {
    public:
        explicit Descriptor(int fd) noexcept : fd_(fd) {}
        ~Descriptor();
        Descriptor(Descriptor&& other) noexcept;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        Descriptor& operator=(Descriptor&&) = delete;
        int get() const { return fd_; }

    private:
        int fd_;
    };

    UdevEventSource(UdevOwner context, MonitorOwner monitor, Descriptor wake);

    // The event a received device stands for, if any.
    static std::optional<HidDeviceEvent> translate(udev_device* device);

    UdevOwner context_;  // outlives the monitor made from it
    MonitorOwner monitor_;
    Descriptor wake_;  // an eventfd, readable from the first stop() on
    std::atomic<bool> stopped_{false};
};

// The event for a hid device with these uevent properties: HID_ID
// ("0003:000004D8:0000003F": bus, vendor and product in hexadecimal) and
// HID_UNIQ (the serial-number string). None when HID_ID does not parse or
// HID_UNIQ is empty.
std::optional<HidDeviceEvent> hidDeviceEvent(HidDeviceEvent::Kind kind, std::string_view hidId,
                                             std::string_view hidUniq);

}  // namespace zstim
