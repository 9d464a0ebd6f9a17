#include "transport/CallbackLock.h"

namespace zstim {

std::recursive_mutex& callbackLock() {
    // Constructed on first use and never torn down while the process runs.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace zstim
