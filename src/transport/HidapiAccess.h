#pragma once

#include <memory>

#include "zstim/hid_access.h"

namespace zstim {

// The default HID access: hidapi (the hidraw backend on Linux). One instance per
// process.
std::shared_ptr<HidAccess> hidapiAccess();

}  // namespace zstim
