#pragma once

#include <memory>

#include "zstim/hid_access.h"

namespace zstim {

// The operating system's own source of USB arrival and removal events for the
// hidapi access: a udev monitor on Linux, a message-only window on Windows. Null
// when it cannot be set up; the next start of the monitor tries again.
std::unique_ptr<HidEventSource> platformEventSource();

}  // namespace zstim
