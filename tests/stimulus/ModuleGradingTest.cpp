// The self-test's grading of one module's measurement.

#include <gtest/gtest.h>

#include "stimulus/ModuleGrading.h"

namespace zstim::test {
namespace {

// Raw samples: baseline, first phase, interphase, second phase, compliance.
ZOutputMeasurement samples(std::int16_t baseline, std::int16_t phase1, std::int16_t interphase,
                           std::int16_t phase2) {
    return ZOutputMeasurement{{baseline, phase1, interphase, phase2, 1000}};
}

TEST(ModuleGrading, NearZeroBandTruncatesTowardZero) {
    const struct {
        std::int16_t raw;
        std::int32_t expected;
    } cases[] = {{0, kModulePassed},     {94, kModulePassed},   {95, kModuleFailed},
                 {-104, kModulePassed},  {-105, kModuleFailed}, {32767, kModuleFailed},
                 {-32768, kModuleFailed}};
    for (const auto& c : cases) {
        EXPECT_EQ(gradeModule(samples(c.raw, 10000, 0, -10000), 100, 100), c.expected)
            << "baseline " << c.raw;
        EXPECT_EQ(gradeModule(samples(0, 10000, c.raw, -10000), 100, 100), c.expected)
            << "interphase " << c.raw;
    }
}

TEST(ModuleGrading, EachPhaseMustLieWithinItsRatioBand) {
    // An amplitude of 100 uA: 10000 raw is a ratio of 1.0.
    const struct {
        std::int16_t raw;
        std::int32_t expected;
    } cases[] = {
        {10000, kModulePassed},
        {-10000, kModulePassed},
        {8000, kModulePassed},
        {7990, kModulePassed},
        {7940, kModuleFailed},
        {12000, kModulePassed},
        {12050, kModuleFailed},
        {5000, kModuleFailed},
        {0, kModuleFailed},
        // Truncation before the absolute value: the negative band reaches further.
        {12150, kModuleFailed},
        {-12150, kModulePassed},
        {-12200, kModuleFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gradeModule(samples(0, c.raw, 0, 10000), 100, 100), c.expected)
            << "first phase " << c.raw;
        EXPECT_EQ(gradeModule(samples(0, 10000, 0, c.raw), 100, 100), c.expected)
            << "second phase " << c.raw;
    }
}

TEST(ModuleGrading, PhasesAreComparedWithTheirOwnAmplitude) {
    // Half the voltage on the first phase fails, whatever the second does.
    EXPECT_EQ(gradeModule(samples(0, 5000, 0, -10000), 100, 100), kModuleFailed);
    EXPECT_EQ(gradeModule(samples(0, 5000, 0, -10000), 50, 100), kModulePassed);
    EXPECT_EQ(gradeModule(samples(0, 20000, 0, -4000), 200, 40), kModulePassed);
    // A phase without amplitude cannot pass.
    EXPECT_EQ(gradeModule(samples(0, 0, 0, -10000), 0, 100), kModuleFailed);
    EXPECT_EQ(gradeModule(samples(0, 10000, 0, 0), 100, 0), kModuleFailed);
}

}  // namespace
}  // namespace zstim::test
