/*
 * Lets one VirtualBus at a time replace the process's HID access with its implementation, guarded
 * by a process-wide seat and its mutex.
 */
#include <mutex>
#include <stdexcept>

#include "VirtualBusImpl.h"
#include "zstim/hid_access.h"
#include "zstim/sim.h"

namespace zstim::sim {

namespace {

// The process has one HID layer, so one bus at a time may stand in for it.
struct BusSeat {
    std::mutex lock;
    bool taken = false;
};

BusSeat& busSeat() {
    static BusSeat seat;
    return seat;
}

}  // namespace

VirtualBus::VirtualBus() : impl_(std::make_shared<Impl>()) {
    BusSeat& seat = busSeat();
    const std::lock_guard guard(seat.lock);
    // A second bus fails here, before the installed access is touched.
    if (seat.taken) {
        throw std::logic_error("a virtual bus is already in use");
    }
    seat.taken = true;
    installHidAccess(impl_);
}

VirtualBus::~VirtualBus() {
    // Closing first leaves an empty bus for any caller still holding the implementation as its HID
    // access; the seat is freed only after the access is removed.
    impl_->close();
    BusSeat& seat = busSeat();
    const std::lock_guard guard(seat.lock);
    installHidAccess(nullptr);
    seat.taken = false;
}

std::shared_ptr<VirtualStimulator> VirtualBus::plug(const StimulatorSetup& setup) {
    return impl_->plug(setup);
}

void VirtualBus::unplug(const std::shared_ptr<VirtualStimulator>& device) { impl_->unplug(device); }

void VirtualBus::replug(const std::shared_ptr<VirtualStimulator>& device) { impl_->replug(device); }

std::vector<std::shared_ptr<VirtualStimulator>> VirtualBus::devices() const {
    return impl_->devices();
}

}  // namespace zstim::sim
