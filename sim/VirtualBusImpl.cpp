#include "VirtualBusImpl.h"

#include <algorithm>

#include "VirtualHidDevice.h"

namespace zstim::sim {

std::vector<HidDeviceEntry> VirtualBus::Impl::enumerate(std::uint16_t vendorId,
                                                        std::uint16_t productId) {
    const std::lock_guard guard(lock_);
    std::vector<HidDeviceEntry> entries;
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

std::shared_ptr<VirtualStimulator> VirtualBus::Impl::plug(const StimulatorSetup& setup) {
    const std::lock_guard guard(lock_);
    auto model =
        std::make_shared<VirtualStimulator::Impl>(setup, "sim:" + std::to_string(nextNumber_++));
    auto device = std::make_shared<VirtualStimulator>(model);
    sockets_.push_back(Socket{device, std::move(model)});
    return device;
}

const VirtualBus::Impl::Socket* VirtualBus::Impl::find(const VirtualStimulator* device) const {
    const auto socket = std::find_if(sockets_.begin(), sockets_.end(), [device](const Socket& s) {
        return s.device.get() == device;
    });
    return socket == sockets_.end() ? nullptr : &*socket;
}

// Devices of another bus, and null, are left alone.
void VirtualBus::Impl::unplug(const std::shared_ptr<VirtualStimulator>& device) {
    const std::lock_guard guard(lock_);
    if (const Socket* socket = find(device.get())) {
        socket->model->unplug();
    }
}

void VirtualBus::Impl::replug(const std::shared_ptr<VirtualStimulator>& device) {
    const std::lock_guard guard(lock_);
    if (const Socket* socket = find(device.get())) {
        socket->model->replug();
    }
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
}

}  // namespace zstim::sim
