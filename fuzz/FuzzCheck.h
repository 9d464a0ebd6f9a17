#pragma once

#include <cstdio>
#include <cstdlib>

namespace zstim::fuzz {

// An invariant of the library that an input broke: says which and aborts, which
// libFuzzer reports as a crash and keeps the input.
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fputs("invariant broken: ", stderr);
        std::fputs(what, stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
}

}  // namespace zstim::fuzz
