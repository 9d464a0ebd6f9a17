#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace zstim {

// What every handle on one physical device shares. Each open hidraw handle
// receives every input report of its device, so two exchanges at once on one
// device, even through two handles (an old one still waiting while the device is
// closed and reopened), could take each other's answers: exchanges on a device
// take turns through its exchangeLock.
struct DeviceLine {
    std::mutex exchangeLock;
    // Set by an exchange that may have left an answer behind it (a failed write,
    // no answer in time, a failed read, a wrong echo); the next exchange first
    // waits a little for that answer and throws it away. Guarded by exchangeLock.
    bool strayAnswerPossible = false;
};

// The line of the device at path, shared by everything that holds it; a new one
// once nothing holds the old.
std::shared_ptr<DeviceLine> deviceLineFor(const std::string& path);

}  // namespace zstim
