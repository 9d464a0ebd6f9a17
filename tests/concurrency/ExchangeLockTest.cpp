// The lock held for each exchange: mutual exclusion under contention, waiters
// that get the lock once it is free, and turns taken in order.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ThreadState.h"
#include "transport/ExchangeLock.h"

namespace zstim::test {
namespace {

TEST(ExchangeLock, KeepsContendingThreadsApartAndLetsEveryWaiterIn) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    ExchangeLock lock;
    // Not atomic: only the lock keeps the increments apart (ThreadSanitizer
    // reports a race, and a lost increment shows in the total).
    long counter = 0;
    int inside = 0;
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const std::lock_guard guard(lock);
                if (++inside != 1) {
                    overlapped = true;
                }
                ++counter;
                if (i % 64 == 0) {
                    std::this_thread::yield();  // others come to wait meanwhile
                }
                --inside;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(lock.try_lock()) << "the lock stayed held after every holder left";
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}

// A thread that waits while another holds the lock is served next, even when the
// holder asks again at once, round after round (one thread polling a device while
// another wants to stop it): turns are taken in the order they were asked for.
TEST(ExchangeLock, AWaiterIsServedBeforeTheHolderTakesItBack) {
    constexpr int kRounds = 50;
    ExchangeLock lock;
    std::atomic<int> holderRounds{0};
    std::atomic<int> roundsWhenServed{-1};
    std::atomic<pid_t> waiterTid{0};
    lock.lock();
    std::thread waiter([&] {
        waiterTid = gettid();
        lock.lock();
        roundsWhenServed = holderRounds.load();
        lock.unlock();
    });
    // The waiter has asked once it sleeps.
    while (waiterTid == 0 || threadState(waiterTid) != 'S') {
        std::this_thread::yield();
    }
    for (int round = 0; round < kRounds; ++round) {
        ++holderRounds;
        lock.unlock();
        lock.lock();
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // one exchange
    }
    lock.unlock();
    waiter.join();
    EXPECT_EQ(roundsWhenServed, 1) << "the holder took the lock back before the waiter's turn";
}

}  // namespace
}  // namespace zstim::test
