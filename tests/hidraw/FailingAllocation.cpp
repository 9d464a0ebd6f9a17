#include "hidraw/FailingAllocation.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zstim::test {
namespace {

// Allocations still allowed on this thread; negative: no limit. Each thread
// owns its own.
thread_local int allowedAllocations = -1;

// One more allocation on this thread, or none when the limit is reached.
bool mayAllocate() {
    if (allowedAllocations == 0) {
        return false;
    }
    if (allowedAllocations > 0) {
        --allowedAllocations;
    }
    return true;
}

void* allocate(std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): operator new is built on malloc
    return mayAllocate() ? std::malloc(size == 0 ? 1 : size) : nullptr;
}

void release(void* memory) {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): operator delete is built on free
    std::free(memory);
}

void* allocateOrThrow(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

FailingAllocation::FailingAllocation(int allowed) { allowedAllocations = allowed; }

FailingAllocation::~FailingAllocation() { allowedAllocations = -1; }

}  // namespace zstim::test

// The replaceable allocation functions, all on malloc and free so that every
// pair matches. The aligned forms are left to the runtime: they pair up among
// themselves.
void* operator new(std::size_t size) { return zstim::test::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return zstim::test::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return zstim::test::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return zstim::test::allocate(size);
}
void operator delete(void* memory) noexcept { zstim::test::release(memory); }
void operator delete[](void* memory) noexcept { zstim::test::release(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { zstim::test::release(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    zstim::test::release(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
    zstim::test::release(memory);
}
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
    zstim::test::release(memory);
}
