#include <mutex>

#include "transport/HidapiAccess.h"
#include "zstim/hid_access.h"

namespace zstim {

HidDevice::~HidDevice() = default;
HidAccess::~HidAccess() = default;
HidEventSource::~HidEventSource() = default;

std::unique_ptr<HidEventSource> HidAccess::watchDevices() { return nullptr; }

namespace {

// The access in force for the process, guarded by its own lock: a virtual bus may
// be installed on one thread while another thread scans.
struct InstalledAccess {
    std::mutex lock;
    std::shared_ptr<HidAccess> access;
};

InstalledAccess& installed() {
    static InstalledAccess instance;
    return instance;
}

}  // namespace

std::shared_ptr<HidAccess> currentHidAccess() {
    auto& state = installed();
    const std::lock_guard guard(state.lock);
    if (!state.access) {
        state.access = hidapiAccess();
    }
    return state.access;
}

void installHidAccess(std::shared_ptr<HidAccess> access) {
    auto& state = installed();
    const std::lock_guard guard(state.lock);
    state.access = access ? std::move(access) : hidapiAccess();
}

}  // namespace zstim
