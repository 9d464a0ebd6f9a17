// The lock held for each exchange: mutual exclusion under contention, and
// waiters that get the lock once it is free.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace zstim::test
