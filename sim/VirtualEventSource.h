#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "zstim/hid_access.h"

namespace zstim::sim {

// The arrivals and removals of one virtual bus, queued for one watcher. The bus
// posts; the watcher's source takes them in order. A leaf lock.
class DeviceEventQueue {
public:
    // Queues the event; returns its number for waitUntilHandled.
    std::uint64_t post(const HidDeviceEvent& event);
    // Waits for the next event; false once closed. Taking the next event (or
    // waiting for it) means the watcher has finished with the one before.
    bool take(HidDeviceEvent& event);
    // Returns once the watcher has finished with event `number`, or the queue is
    // closed. Returns at once on the watcher's own thread, which cannot wait for
    // itself.
    void waitUntilHandled(std::uint64_t number);
    // Ends every waiting and later take().
    void close();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<HidDeviceEvent> events_;
    std::uint64_t posted_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t handled_ = 0;
    std::thread::id watcher_;
    bool closed_ = false;
};

// The hot-plug event source of a virtual bus: plugging, unplugging and
// replugging a virtual stimulator arrive here as the kernel's events would.
class VirtualEventSource final : public HidEventSource {
public:
    explicit VirtualEventSource(std::shared_ptr<DeviceEventQueue> queue)
        : queue_(std::move(queue)) {}
    ~VirtualEventSource() override { queue_->close(); }
    VirtualEventSource(const VirtualEventSource&) = delete;
    VirtualEventSource& operator=(const VirtualEventSource&) = delete;
    bool next(HidDeviceEvent& event) override { return queue_->take(event); }
    void stop() override { queue_->close(); }

private:
    std::shared_ptr<DeviceEventQueue> queue_;
};

}  // namespace zstim::sim
