#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VirtualEventSource.h"
#include "VirtualStimulatorImpl.h"
#include "zstim/hid_access.h"
#include "zstim/sim.h"

namespace zstim::sim {

// The bus is the HID layer while it lives: it enumerates the plugged virtual
// stimulators and opens handles on them. It may outlive its VirtualBus in the
// hands of a caller that fetched the HID access earlier; closed, it is an empty
// bus that nothing can be plugged into again.
class VirtualBus::Impl final : public HidAccess {
public:
    int init() override { return 0; }
    void exit() override {}
    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;
    std::unique_ptr<HidEventSource> watchDevices() override;

    std::shared_ptr<VirtualStimulator> plug(const StimulatorSetup& setup);
    void unplug(const std::shared_ptr<VirtualStimulator>& device);
    void replug(const std::shared_ptr<VirtualStimulator>& device);
    std::vector<std::shared_ptr<VirtualStimulator>> devices() const;
    // The bus goes away: every device is pulled out for good.
    void close();

private:
    struct Socket {
        std::shared_ptr<VirtualStimulator> device;
        std::shared_ptr<VirtualStimulator::Impl> model;
    };
    // The socket of a device plugged into this bus at some time, or null.
    const Socket* find(const VirtualStimulator* device) const;
    // An announced event that a watcher has yet to finish with.
    struct Announced {
        std::shared_ptr<DeviceEventQueue> queue;
        std::uint64_t number;
    };
    // Tells every watcher that the device arrived or left. Under lock_.
    std::vector<Announced> announce(HidDeviceEvent::Kind kind,
                                    const VirtualStimulator::Impl& model);
    // Returns once every watcher has handled these events. Not under lock_: the
    // handling enumerates and opens devices on this bus.
    static void waitUntilHandled(const std::vector<Announced>& events);

    mutable std::mutex lock_;
    std::vector<Socket> sockets_;  // plug order, which is the enumeration order
    unsigned nextNumber_ = 1;
    std::vector<std::weak_ptr<DeviceEventQueue>> watchers_;
    bool closed_ = false;
};

}  // namespace zstim::sim
