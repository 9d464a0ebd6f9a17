#pragma once

// The mocking library's threads start with the testbed and open their own
// descriptors once they run, which under load can be well after the testbed's
// constructor returned. Tests that compare the process's descriptors or threads
// before and after wait for them first.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/ThreadState.h"

namespace zstim::test {

// True when every thread of the process but the caller is asleep, stopped or
// ending: none is about to open anything.
inline bool otherThreadsAsleep() {
    const pid_t self = gettid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = std::stoi(entry.path().filename().string());
        if (tid != self && threadState(tid) == 'R') {
            return false;
        }
    }
    return true;
}

// Waits until the other threads have been asleep at two looks 10 ms apart, at
// most 10 seconds; false if they never were.
inline bool waitForOtherThreadsAsleep() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool asleepBefore = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool asleep = otherThreadsAsleep();
        if (asleep && asleepBefore) {
            return true;
        }
        asleepBefore = asleep;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace zstim::test
