#pragma once

// Counts the calling thread's calls of operator new while counting is on. The
// counting itself is done by the replacement operators of
// transport/CountingNew.h, which one source file of the program includes.

#include <cstdint>

namespace zstim::test {

struct AllocationTally {
    bool counting = false;
    std::uint64_t allocations = 0;
};

// Per thread: allocations of other threads never land in a count.
inline thread_local AllocationTally allocationTally;

// Counts this thread's allocations while it lives.
class CountedAllocations {
public:
    CountedAllocations() : start_(allocationTally.allocations), was_(allocationTally.counting) {
        allocationTally.counting = true;
    }
    ~CountedAllocations() { allocationTally.counting = was_; }
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    std::uint64_t count() const { return allocationTally.allocations - start_; }

private:
    std::uint64_t start_;
    bool was_;
};

// Leaves this thread's allocations uncounted while it lives: for the code the
// counted code calls out to, such as a HID layer that is not under test.
class UncountedAllocations {
public:
    UncountedAllocations() : was_(allocationTally.counting) { allocationTally.counting = false; }
    ~UncountedAllocations() { allocationTally.counting = was_; }
    UncountedAllocations(const UncountedAllocations&) = delete;
    UncountedAllocations& operator=(const UncountedAllocations&) = delete;

private:
    bool was_;
};

}  // namespace zstim::test
