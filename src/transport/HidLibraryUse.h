#pragma once

#include <memory>

#include "zstim/hid_access.h"

namespace zstim {

// One user's hold on the HID layer that was in force when it was taken. The
// layer is initialised when its first user arrives (or again after a failed
// initialisation) and released only when its last user goes, so one object's
// destruction never pulls the layer from under another object's open device.
class HidLibraryUse {
public:
    HidLibraryUse();  // the layer in force now
    explicit HidLibraryUse(std::shared_ptr<HidAccess> access);
    ~HidLibraryUse();
    HidLibraryUse(const HidLibraryUse&) = delete;
    HidLibraryUse& operator=(const HidLibraryUse&) = delete;

private:
    std::shared_ptr<HidAccess> access_;
};

}  // namespace zstim
