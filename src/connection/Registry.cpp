/*
 * Hands out the process's single Registry, created on first call.
 */
#include "connection/Registry.h"

namespace zstim {

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace zstim
