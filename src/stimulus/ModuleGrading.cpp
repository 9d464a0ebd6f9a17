#include "stimulus/ModuleGrading.h"

#include <cmath>

namespace zstim {
namespace {

// Truncation toward zero, as the grading rounds: add one half, then cut.
// Every value graded here is far inside the 32-bit range.
std::int32_t truncated(double value) { return static_cast<std::int32_t>(value); }

// A raw sample in the device's units, scaled and rounded to hundredths.
double scaled(std::int16_t raw) {
    return truncated(static_cast<double>(raw) / 1000.0 * 100.0 + 0.5) / 100.0 * 10.0;
}

bool nearZero(double value) { return -1.0 < value && value < 1.0; }

// A phase passes when its voltage per microampere, rounded to hundredths, lies
// within 0.8 to 1.2. Without an amplitude there is nothing to compare against.
bool phasePasses(double voltage, std::uint32_t amplitude) {
    if (amplitude == 0) {
        return false;
    }
    const double ratio =
        std::fabs(truncated(voltage / static_cast<double>(amplitude) * 100.0 + 0.5) / 100.0);
    return ratio >= 0.8 && ratio <= 1.2;
}

}  // namespace

std::int32_t gradeModule(const ZOutputMeasurement& measurement, std::uint32_t phaseAmplitude1,
                         std::uint32_t phaseAmplitude2) {
    if (!nearZero(scaled(measurement.measurement[0])) ||
        !nearZero(scaled(measurement.measurement[2]))) {
        return kModuleFailed;
    }
    const bool first = phasePasses(scaled(measurement.measurement[1]), phaseAmplitude1);
    const bool second = phasePasses(scaled(measurement.measurement[3]), phaseAmplitude2);
    return first && second ? kModulePassed : kModuleFailed;
}

}  // namespace zstim
