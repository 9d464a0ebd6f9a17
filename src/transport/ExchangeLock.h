#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zstim {

// The lock held for each command exchange and while an interface's device is
// closed or reopened.
//
// Threads take it in the order they asked for it: a stop() from one thread gets
// its turn after the exchange running now, however fast another thread sends
// its commands one after the other. Each taker draws a ticket; the lock serves
// one ticket after the other.
//
// Nearly every acquisition is uncontended (one thread commanding one device), so
// taking it costs one atomic read-modify-write and releasing it a plain store:
// half of what a general mutex costs, and that price is in every command.
//
// Waiting threads sleep in a few places shared by all exchange locks, so a
// release touches nothing of its lock after the store that frees it: the thread
// served next may destroy it at once. Locks are spread over the places in turn,
// so two devices rarely share one. The price of the plain store: a thread that
// starts sleeping at the very moment its turn comes may miss its wake-up, so
// sleepers also look again every millisecond (one USB frame). Mutual exclusion
// never depends on a wake-up.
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

    // A drawn ticket must be served, or every later taker would wait for ever:
    // the wait never gives up, and a failure inside it ends the process.
    void lock() noexcept {
        const std::uint32_t ticket = nextTicket_.fetch_add(1, std::memory_order_relaxed);
        if (serving_.load(std::memory_order_acquire) != ticket) {
            waitForTurn(ticket);
        }
    }

    // Takes the lock only when nobody holds it or waits for it.
    bool try_lock() noexcept {
        std::uint32_t ticket = serving_.load(std::memory_order_acquire);
        return nextTicket_.compare_exchange_strong(ticket, ticket + 1, std::memory_order_relaxed,
                                                   std::memory_order_relaxed);
    }

    void unlock() noexcept {
        // Only the holder writes serving_. Read everything before the store that
        // frees the lock.
        const std::uint32_t next = serving_.load(std::memory_order_relaxed) + 1;
        const std::size_t place = place_;
        serving_.store(next, std::memory_order_release);
        if (sleepers_[place].count.load(std::memory_order_relaxed) != 0) {
            wakeSleepers(place);
        }
    }

    static constexpr std::size_t kSleepPlaces = 16;

private:
    void waitForTurn(std::uint32_t ticket) noexcept;
    static void wakeSleepers(std::size_t place) noexcept;

    // Threads asleep in each place; atomic, any thread. One cache line each.
    struct alignas(64) SleeperCount {
        std::atomic<std::uint32_t> count{0};
    };
    static std::array<SleeperCount, kSleepPlaces> sleepers_;

    std::atomic<std::uint32_t> nextTicket_{0};  // the ticket the next taker draws
    std::atomic<std::uint32_t> serving_{0};     // the ticket that holds the lock
    const std::size_t place_;
};

inline std::array<ExchangeLock::SleeperCount, ExchangeLock::kSleepPlaces> ExchangeLock::sleepers_{};

}  // namespace zstim
