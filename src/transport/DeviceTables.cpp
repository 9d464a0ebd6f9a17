/*
 * Gives the process its single set of device tables, made on first use.
 */
#include "transport/DeviceTables.h"

namespace zstim {

DeviceTables& deviceTables() {
    static DeviceTables tables;
    return tables;
}

}  // namespace zstim
