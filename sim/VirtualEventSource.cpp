/*
 * Hands the hot-plug events posted by a virtual bus to one watching thread, in order. Each post
 * gets a number, and each take marks every earlier taken event as finished. A poster can then
 * block in waitUntilHandled until the watcher has moved past its event. close empties the queue
 * and wakes every waiter.
 */
#include "VirtualEventSource.h"

namespace zstim::sim {

std::uint64_t DeviceEventQueue::post(const HidDeviceEvent& event) {
    std::uint64_t number = 0;
    {
        const std::lock_guard guard(lock_);
        if (closed_) {
            return 0;
        }
        events_.push_back(event);
        // Numbers start at 1, so the 0 returned by a closed queue makes waitUntilHandled return at
        // once.
        number = ++posted_;
    }
    changed_.notify_all();
    return number;
}

bool DeviceEventQueue::take(HidDeviceEvent& event) {
    std::unique_lock guard(lock_);
    watcher_ = std::this_thread::get_id();
    // Example: on the watcher's fourth call, three events were taken before, so handled_ becomes 3
    // and a poster waiting on event 3 wakes.
    handled_ = taken_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return closed_ || !events_.empty(); });
    if (closed_) {
        return false;
    }
    event = std::move(events_.front());
    events_.pop_front();
    ++taken_;
    return true;
}

void DeviceEventQueue::waitUntilHandled(std::uint64_t number) {
    std::unique_lock guard(lock_);
    if (watcher_ == std::this_thread::get_id()) {
        return;
    }
    changed_.wait(guard, [this, number] { return closed_ || handled_ >= number; });
}

void DeviceEventQueue::close() {
    {
        const std::lock_guard guard(lock_);
        closed_ = true;
        events_.clear();
    }
    changed_.notify_all();
}

}  // namespace zstim::sim
