#include "transport/HidLibraryUse.h"

#include <map>
#include <mutex>
#include <utility>

namespace zstim {
namespace {

struct LayerUsers {
    unsigned users = 0;
    bool initialised = false;
};

// Users per HID layer; guarded by the lock below.
struct UseCounts {
    std::mutex lock;
    std::map<const HidAccess*, LayerUsers> layers;
};

UseCounts& useCounts() {
    static UseCounts counts;
    return counts;
}

}  // namespace

HidLibraryUse::HidLibraryUse() : HidLibraryUse(currentHidAccess()) {}

HidLibraryUse::HidLibraryUse(std::shared_ptr<HidAccess> access) : access_(std::move(access)) {
    auto& counts = useCounts();
    const std::lock_guard guard(counts.lock);
    LayerUsers& layer = counts.layers[access_.get()];
    ++layer.users;
    if (!layer.initialised) {
        // A failure is not fatal: the layer initialises itself on its next use,
        // and the next user tries again.
        layer.initialised = access_->init() == 0;
    }
}

HidLibraryUse::~HidLibraryUse() {
    auto& counts = useCounts();
    const std::lock_guard guard(counts.lock);
    const auto found = counts.layers.find(access_.get());
    if (found == counts.layers.end() || --found->second.users > 0) {
        return;
    }
    if (found->second.initialised) {
        access_->exit();
    }
    counts.layers.erase(found);
}

}  // namespace zstim
