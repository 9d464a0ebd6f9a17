#pragma once

// Helpers for the hot-plug tests: waiting for the monitor thread, recording
// callbacks, and events as a source would deliver them.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zstim/hid_access.h"

namespace zstim::test {

// Waits until done() holds, polling. The bound is only reached when it never
// does, so it may be generous.
template <typename Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline HidDeviceEvent stimulatorEvent(HidDeviceEvent::Kind kind, std::wstring serial,
                                      std::uint16_t vendorId = 0x04D8,
                                      std::uint16_t productId = 0x003F) {
    HidDeviceEvent event;
    event.kind = kind;
    event.vendorId = vendorId;
    event.productId = productId;
    event.serialNumber = std::move(serial);
    return event;
}

// (slot, event) pairs in the order the callbacks ran; any thread may add.
class CallbackLog {
public:
    struct Slot {
        CallbackLog* log;
        int slot;
    };

    static void record(std::int32_t event, void* userData) {
        const auto* slot = static_cast<Slot*>(userData);
        const std::lock_guard guard(slot->log->lock_);
        slot->log->calls_.emplace_back(slot->slot, event);
    }

    std::vector<std::pair<int, int>> calls() const {
        const std::lock_guard guard(lock_);
        return calls_;
    }
    void clear() {
        const std::lock_guard guard(lock_);
        calls_.clear();
    }

    Slot slot0{this, 0};
    Slot slot1{this, 1};

private:
    mutable std::mutex lock_;
    std::vector<std::pair<int, int>> calls_;
};

}  // namespace zstim::test
