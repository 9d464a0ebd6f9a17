#pragma once

// The global replacements of operator new that transport/AllocationCount.h's
// counts rely on. They forward to the operators they replace (looked up with
// dlsym), so allocation, and any sanitizer's bookkeeping of it, stays as it
// was. Include this header in exactly one source file of a program.

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "transport/AllocationCount.h"

namespace zstim::test::counting_new {

// The symbol names below are the Itanium ABI's with size_t as unsigned long.
static_assert(std::is_same_v<std::size_t, unsigned long>);

// The definition this program's replacement hides: the C++ runtime's, or a
// sanitizer's.
template <typename Function>
Function* replaced(const char* symbol) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym returns void*
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, symbol));
}

inline void note() {
    if (allocationTally.counting) {
        ++allocationTally.allocations;
    }
}

using Plain = void*(std::size_t);
using Aligned = void*(std::size_t, std::align_val_t);
using PlainNothrow = void*(std::size_t, const std::nothrow_t&) noexcept;
using AlignedNothrow = void*(std::size_t, std::align_val_t, const std::nothrow_t&) noexcept;

}  // namespace zstim::test::counting_new

void* operator new(std::size_t size) {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::Plain>("_Znwm");
    zstim::test::counting_new::note();
    return next(size);
}

void* operator new[](std::size_t size) {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::Plain>("_Znam");
    zstim::test::counting_new::note();
    return next(size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::Aligned>(
            "_ZnwmSt11align_val_t");
    zstim::test::counting_new::note();
    return next(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::Aligned>(
            "_ZnamSt11align_val_t");
    zstim::test::counting_new::note();
    return next(size, alignment);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::PlainNothrow>(
            "_ZnwmRKSt9nothrow_t");
    zstim::test::counting_new::note();
    return next(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::PlainNothrow>(
            "_ZnamRKSt9nothrow_t");
    zstim::test::counting_new::note();
    return next(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& tag) noexcept {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::AlignedNothrow>(
            "_ZnwmSt11align_val_tRKSt9nothrow_t");
    zstim::test::counting_new::note();
    return next(size, alignment, tag);
}

void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    static auto* const next =
        zstim::test::counting_new::replaced<zstim::test::counting_new::AlignedNothrow>(
            "_ZnamSt11align_val_tRKSt9nothrow_t");
    zstim::test::counting_new::note();
    return next(size, alignment, tag);
}
