/*
 * Checks the electrode range, then the pattern id, then the state's defined flag for that pattern,
 * and returns the first failure it meets.
 */
#include "control/ControlChecks.h"

namespace zstim {

ZResult checkElectrodeAndPattern(const StimulatorState& state, std::uint8_t electrode,
                                 ZConfig configId) {
    if (!electrodeInRange(electrode)) {
        return ZResult::InvalidElectrode;
    }
    if (!isCallerPattern(configId)) {
        return ZResult::InvalidConfiguration;
    }
    // Only reached for ids 1 to 15, so the index stays inside the 16-entry array.
    if (state.configurationDefined[static_cast<std::size_t>(configId)] == 0) {
        return ZResult::ConfigurationNotDefined;
    }
    return ZResult::Success;
}

}  // namespace zstim
