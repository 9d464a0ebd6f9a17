#pragma once

// Running out of memory on demand: while a FailingAllocation lives, operator new
// on its thread succeeds `allowed` more times and then throws std::bad_alloc
// (the nothrow forms return null) until the object goes. Other threads are not
// affected. The binary's operator new and delete are replaced for this.

#include <new>

namespace zstim::test {

class FailingAllocation {
public:
    explicit FailingAllocation(int allowed);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Runs call with allocations failing after `allowed` of them; true when it threw
// std::bad_alloc.
template <typename Call>
bool throwsBadAlloc(int allowed, Call call) {
    const FailingAllocation failing(allowed);
    try {
        call();
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

}  // namespace zstim::test
