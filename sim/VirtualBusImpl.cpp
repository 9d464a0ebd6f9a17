/*
 * Keeps the virtual bus's sockets, each pairing the handle given to users with its device model,
 * and serves HID enumerate and open requests from them. Plug, unplug and replug change a model
 * under lock_, post an arrival or removal event to every live watcher queue, then drop the lock
 * and block until each watcher has handled its event, so a change has been seen by the watchers
 * when the call returns. close unplugs all models and closes all queues.
 */
#include "VirtualBusImpl.h"

#include <algorithm>

#include "VirtualHidDevice.h"

namespace zstim::sim {

std::vector<HidDeviceEntry> VirtualBus::Impl::enumerate(std::uint16_t vendorId,
                                                        std::uint16_t productId) {
    const std::lock_guard guard(lock_);
    std::vector<HidDeviceEntry> entries;
    // Unplugged models stay in sockets_ but are skipped, so they drop out of enumeration without
    // reordering the rest.
    for (const Socket& socket : sockets_) {
        const VirtualStimulator::Impl& model = *socket.model;
        // As with hidapi, an id of 0 matches any device.
        if ((vendorId != 0 && model.vendorId() != vendorId) ||
            (productId != 0 && model.productId() != productId) || !model.plugged()) {
            continue;
        }
        HidDeviceEntry entry;
        entry.path = model.path();
        entry.vendorId = model.vendorId();
        entry.productId = model.productId();
        entry.hasSerialNumber = model.serialString().has_value();
        entry.serialNumber = model.serialString().value_or(std::wstring());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::unique_ptr<HidDevice> VirtualBus::Impl::open(const std::string& path) {
    const std::lock_guard guard(lock_);
    // The lookup runs over all sockets, unplugged ones included; whether opening succeeds is left
    // to the model's channel.
    const auto socket = std::find_if(sockets_.begin(), sockets_.end(),
                                     [&path](const Socket& s) { return s.model->path() == path; });
    if (socket == sockets_.end()) {
        return nullptr;
    }
    auto channel = socket->model->openChannel();
    if (!channel) {
        return nullptr;  // unplugged
    }
    return std::make_unique<VirtualHidDevice>(socket->model, std::move(channel));
}

std::unique_ptr<HidEventSource> VirtualBus::Impl::watchDevices() {
    const std::lock_guard guard(lock_);
    auto queue = std::make_shared<DeviceEventQueue>();
    if (closed_) {
        queue->close();  // a bus that is gone has nothing more to tell
    }
    // Watchers whose event source has been destroyed leave only expired weak pointers, which are
    // pruned on each new watch.
    std::erase_if(watchers_, [](const auto& watcher) { return watcher.expired(); });
    watchers_.push_back(queue);
    return std::make_unique<VirtualEventSource>(std::move(queue));
}

std::vector<VirtualBus::Impl::Announced> VirtualBus::Impl::announce(
    HidDeviceEvent::Kind kind, const VirtualStimulator::Impl& model) {
    HidDeviceEvent event;
    event.kind = kind;
    event.vendorId = model.vendorId();
    event.productId = model.productId();
    event.serialNumber = model.serialString().value_or(std::wstring());
    std::vector<Announced> announced;
    for (const auto& watcher : watchers_) {
        // Queues whose owners are gone are skipped; each live one hands back a number to wait on.
        if (auto queue = watcher.lock()) {
            const std::uint64_t number = queue->post(event);
            announced.push_back({std::move(queue), number});
        }
    }
    return announced;
}

void VirtualBus::Impl::waitUntilHandled(const std::vector<Announced>& events) {
    for (const Announced& event : events) {
        event.queue->waitUntilHandled(event.number);
    }
}

std::shared_ptr<VirtualStimulator> VirtualBus::Impl::plug(const StimulatorSetup& setup) {
    std::shared_ptr<VirtualStimulator> device;
    std::vector<Announced> announced;
    {
        const std::lock_guard guard(lock_);
        auto model = std::make_shared<VirtualStimulator::Impl>(
            setup, "sim:" + std::to_string(nextNumber_++));
        device = std::make_shared<VirtualStimulator>(model);
        sockets_.push_back(Socket{device, model});
        announced = announce(HidDeviceEvent::Kind::Arrival, *model);
    }
    // The device is returned only once every watcher has handled its arrival.
    waitUntilHandled(announced);
    return device;
}

const VirtualBus::Impl::Socket* VirtualBus::Impl::find(const VirtualStimulator* device) const {
    const auto socket = std::find_if(sockets_.begin(), sockets_.end(), [device](const Socket& s) {
        return s.device.get() == device;
    });
    // The pointer points into sockets_ and holds only while lock_ is held and nothing is added.
    return socket == sockets_.end() ? nullptr : &*socket;
}

// Devices of another bus, and null, are left alone.
void VirtualBus::Impl::unplug(const std::shared_ptr<VirtualStimulator>& device) {
    std::vector<Announced> announced;
    {
        const std::lock_guard guard(lock_);
        // An already unplugged device announces nothing, so a second unplug does nothing.
        if (const Socket* socket = find(device.get());
            socket != nullptr && socket->model->plugged()) {
            socket->model->unplug();
            announced = announce(HidDeviceEvent::Kind::Removal, *socket->model);
        }
    }
    waitUntilHandled(announced);
}

void VirtualBus::Impl::replug(const std::shared_ptr<VirtualStimulator>& device) {
    std::vector<Announced> announced;
    {
        const std::lock_guard guard(lock_);
        if (const Socket* socket = find(device.get());
            socket != nullptr && !socket->model->plugged()) {
            // Only an unplugged device is replugged and announced again.
            socket->model->replug();
            announced = announce(HidDeviceEvent::Kind::Arrival, *socket->model);
        }
    }
    waitUntilHandled(announced);
}

std::vector<std::shared_ptr<VirtualStimulator>> VirtualBus::Impl::devices() const {
    const std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<VirtualStimulator>> plugged;
    for (const Socket& socket : sockets_) {
        if (socket.model->plugged()) {
            plugged.push_back(socket.device);
        }
    }
    return plugged;
}

void VirtualBus::Impl::close() {
    const std::lock_guard guard(lock_);
    for (const Socket& socket : sockets_) {
        socket.model->unplug();
    }
    sockets_.clear();
    // With closed_ set, later watchers get a queue that is already closed.
    closed_ = true;
    for (const auto& watcher : watchers_) {
        if (const auto queue = watcher.lock()) {
            queue->close();
        }
    }
    watchers_.clear();
}

}  // namespace zstim::sim
