#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zstim {

// The lock held for each command exchange and while an interface's device is
// closed or reopened. Nearly every acquisition is uncontended (one thread
// commanding one device), so taking it costs one atomic compare-and-swap and
// releasing it a plain store: half the atomic read-modify-writes of a general
// mutex, whose price is in every command.
//
// Waiting threads sleep in a few places shared by all exchange locks, so a
// release touches nothing of its lock after the store that frees it: the thread
// that takes the lock next may destroy it at once. Locks are spread over the
// places in turn, so two devices rarely share one. The price of the plain store:
// a thread that starts waiting at the very moment the lock is released may miss
// its wake-up, so waiters also look again every millisecond (one USB frame).
// Mutual exclusion never depends on a wake-up.
//
// Meets the standard's Lockable requirements, so std::lock_guard takes it.
class ExchangeLock {
public:
    ExchangeLock();
    ExchangeLock(const ExchangeLock&) = delete;
    ExchangeLock& operator=(const ExchangeLock&) = delete;
    ExchangeLock(ExchangeLock&&) = delete;
    ExchangeLock& operator=(ExchangeLock&&) = delete;
    ~ExchangeLock() = default;

    void lock() {
        if (!try_lock()) {
            lockContended();
        }
    }

    bool try_lock() noexcept {
        bool expected = false;
        return held_.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }

    void unlock() {
        const std::size_t place = place_;  // read before the lock may go
        held_.store(false, std::memory_order_release);
        if (sleepers_[place].count.load(std::memory_order_relaxed) != 0) {
            wakeSleepers(place);
        }
    }

    static constexpr std::size_t kSleepPlaces = 16;

private:
    void lockContended();
    static void wakeSleepers(std::size_t place);

    // Threads asleep in each place; atomic, any thread. One cache line each.
    struct alignas(64) SleeperCount {
        std::atomic<std::uint32_t> count{0};
    };
    static std::array<SleeperCount, kSleepPlaces> sleepers_;

    std::atomic<bool> held_{false};
    const std::size_t place_;
};

inline std::array<ExchangeLock::SleeperCount, ExchangeLock::kSleepPlaces> ExchangeLock::sleepers_{};

}  // namespace zstim
