#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zstim::test {

// The scheduler's state of thread `tid` of this process, as /proc shows it: 'R'
// running or about to, 'S' asleep, and so on; 0 once the thread has ended.
inline char threadState(pid_t tid) {
    std::ifstream statFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
    // "tid (name) S ...": the name may hold anything, so the state follows the
    // last ')'.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) {
        return 0;
    }
    return stat[nameEnd + 2];
}

}  // namespace zstim::test
