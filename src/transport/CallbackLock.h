#pragma once

#include <mutex>

namespace zstim {

// One re-entrant lock for the whole process. It guards the writing of every
// interface's callback slots; the hot-plug thread holds it while it handles a
// removal and runs the callbacks, which may re-enter the library.
std::recursive_mutex& callbackLock();

}  // namespace zstim
