#pragma once

// The size of the randomized safety runs: ZSTIM_SAFETY_CALLS calls when set (the
// long run, scripts/safety.sh), else the short run of the test command.

#include <algorithm>
#include <cstdlib>

namespace zstim::test {

inline unsigned safetyCalls(unsigned shortRun) {
    const char* text = std::getenv("ZSTIM_SAFETY_CALLS");
    const unsigned long calls = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    return calls > 0 ? static_cast<unsigned>(std::min<unsigned long>(calls, 100'000'000))
                     : shortRun;
}

}  // namespace zstim::test
