#include "transport/ExchangeLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zstim {

namespace {

// How often a sleeper looks again without a wake-up: one USB frame.
constexpr std::chrono::milliseconds kLookAgainEvery{1};

// Where waiting threads sleep. The lock is a leaf: held only around the sleep
// and the wake-up, never while anything else is taken.
struct SleepPlace {
    std::mutex lock;
    std::condition_variable released;
};

// Never destroyed: interfaces in static objects may still release their locks
// after every other static went.
using SleepPlaces = std::array<SleepPlace, ExchangeLock::kSleepPlaces>;
SleepPlaces& sleepPlaces() {
    static auto* const places = new SleepPlaces();
    return *places;
}

std::size_t nextPlace() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) % ExchangeLock::kSleepPlaces;
}

}  // namespace

ExchangeLock::ExchangeLock() : place_(nextPlace()) {}

void ExchangeLock::waitForTurn(std::uint32_t ticket) noexcept {
    SleepPlace& place = sleepPlaces()[place_];
    std::atomic<std::uint32_t>& sleepers = sleepers_[place_].count;
    std::unique_lock sleep(place.lock);
    sleepers.fetch_add(1);
    while (serving_.load(std::memory_order_acquire) != ticket) {
        place.released.wait_for(sleep, kLookAgainEvery);
    }
    sleepers.fetch_sub(1);
}

void ExchangeLock::wakeSleepers(std::size_t placeIndex) noexcept {
    // A sleeper counted before the release is either inside wait_for, which it
    // entered holding its place's lock, or has yet to look at its lock: taking
    // the place's lock here makes the notification reach it in both cases. A
    // place may hold sleepers of several locks and tickets, so all of them look.
    SleepPlace& place = sleepPlaces()[placeIndex];
    { const std::lock_guard sleeping(place.lock); }
    place.released.notify_all();
}

}  // namespace zstim
