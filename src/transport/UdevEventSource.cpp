#include "transport/UdevEventSource.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "transport/PlatformEventSource.h"

namespace zstim {
namespace {

struct DeviceUnref {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using DeviceOwner = std::unique_ptr<udev_device, DeviceUnref>;

std::string_view text(const char* value) { return value != nullptr ? value : std::string_view{}; }

std::string_view property(udev_device* device, const char* name) {
    return text(udev_device_get_property_value(device, name));
}

// Takes one hexadecimal field of HID_ID off the front of rest: up to the next
// ':' (past it), or all of rest for the last field. False unless the field is
// nothing but hexadecimal digits.
bool takeHexField(std::string_view& rest, bool last, std::uint32_t& value) {
    const std::size_t end = last ? rest.size() : rest.find(':');
    if (end == std::string_view::npos || end == 0) {
        return false;
    }
    const char* first = rest.data();
    const char* stop = rest.data() + end;
    const auto [parsedTo, error] = std::from_chars(first, stop, value, 16);
    if (error != std::errc{} || parsedTo != stop) {
        return false;
    }
    rest.remove_prefix(last ? end : end + 1);
    return true;
}

// The serial-number string as hidapi's enumeration reports it: each byte of
// HID_UNIQ becomes one wide character.
std::wstring widen(std::string_view narrow) {
    std::wstring wide;
    wide.reserve(narrow.size());
    for (const char c : narrow) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

}  // namespace

std::optional<HidDeviceEvent> hidDeviceEvent(HidDeviceEvent::Kind kind, std::string_view hidId,
                                             std::string_view hidUniq) {
    if (hidUniq.empty()) {
        return std::nullopt;
    }
    std::uint32_t bus = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    if (!takeHexField(hidId, false, bus) || !takeHexField(hidId, false, vendor) ||
        !takeHexField(hidId, true, product) || vendor > 0xFFFF || product > 0xFFFF) {
        return std::nullopt;
    }
    HidDeviceEvent event;
    event.kind = kind;
    event.vendorId = static_cast<std::uint16_t>(vendor);
    event.productId = static_cast<std::uint16_t>(product);
    event.serialNumber = widen(hidUniq);
    return event;
}

void UdevEventSource::UdevUnref::operator()(udev* context) const { udev_unref(context); }

void UdevEventSource::MonitorUnref::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

UdevEventSource::Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

UdevEventSource::Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

std::unique_ptr<UdevEventSource> UdevEventSource::create() {
    UdevOwner context(udev_new());
    if (!context) {
        return nullptr;
    }
    // The monitor's socket is non-blocking and closed on exec.
    MonitorOwner monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hid", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return nullptr;
    }
    Descriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) {
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<UdevEventSource>(
        new UdevEventSource(std::move(context), std::move(monitor), std::move(wake)));
}

UdevEventSource::UdevEventSource(UdevOwner context, MonitorOwner monitor, Descriptor wake)
    : context_(std::move(context)), monitor_(std::move(monitor)), wake_(std::move(wake)) {}

UdevEventSource::~UdevEventSource() = default;

bool UdevEventSource::next(HidDeviceEvent& event) {
    enum { kMonitor, kWake };
    std::array<pollfd, 2> watched{};
    watched[kMonitor].fd = udev_monitor_get_fd(monitor_.get());
    watched[kWake].fd = wake_.get();
    for (;;) {
        if (stopped_.load()) {
            return false;
        }
        for (pollfd& entry : watched) {
            entry.events = POLLIN;
            entry.revents = 0;
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (watched[kWake].revents != 0) {
            return false;
        }
        const short monitorEvents = watched[kMonitor].revents;
        if ((monitorEvents & (POLLHUP | POLLNVAL)) != 0) {
            return false;  // the socket is gone: nothing more will come
        }
        // An error (such as an overrun receive buffer) is cleared by the receive,
        // which then yields nothing.
        if ((monitorEvents & (POLLIN | POLLERR)) == 0) {
            continue;
        }
        const DeviceOwner device(udev_monitor_receive_device(monitor_.get()));
        if (!device) {
            continue;
        }
        if (std::optional<HidDeviceEvent> translated = translate(device.get())) {
            event = std::move(*translated);
            return true;
        }
    }
}

void UdevEventSource::stop() {
    stopped_.store(true);
    // The counter stays above zero, so the descriptor stays readable and every
    // later poll returns at once.
    (void)eventfd_write(wake_.get(), 1);
}

std::optional<HidDeviceEvent> UdevEventSource::translate(udev_device* device) {
    const std::string_view action = text(udev_device_get_action(device));
    const std::string_view subsystem = text(udev_device_get_subsystem(device));
    // The hidraw node is usable once its "add" arrives; the ids and serial
    // number are its hid parent's.
    if (subsystem == "hidraw" && action == "add") {
        // Owned by the child device.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
        if (hid == nullptr) {
            return std::nullopt;
        }
        return hidDeviceEvent(HidDeviceEvent::Kind::Arrival, property(hid, "HID_ID"),
                              property(hid, "HID_UNIQ"));
    }
    // The hidraw "remove" names neither, and its parent is gone by then.
    if (subsystem == "hid" && action == "remove") {
        return hidDeviceEvent(HidDeviceEvent::Kind::Removal, property(device, "HID_ID"),
                              property(device, "HID_UNIQ"));
    }
    return std::nullopt;
}

std::unique_ptr<HidEventSource> platformEventSource() { return UdevEventSource::create(); }

}  // namespace zstim
