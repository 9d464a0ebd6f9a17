// A randomized safety property of pattern configuration: with the soft limits on,
// whatever the caller asks, every pattern that reaches the wire is
// charge-balanced in the device's own units and within the limits the library
// holds, and every refused call sends nothing and leaves the device's patterns
// as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "connection/FrequencyPeriod.h"
#include "support/SafetyRuns.h"
#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

using Random = std::mt19937;

std::uint32_t uniform(Random& random, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
}

// A value near a limit: one below, at, or one above it; otherwise anywhere up to top.
std::uint32_t nearOrAny(Random& random, std::uint32_t limit, std::uint32_t top) {
    switch (uniform(random, 0, 3)) {
        case 0:
            return limit == 0 ? 0 : limit - 1;
        case 1:
            return limit;
        case 2:
            return std::min(limit + 1, top);
        default:
            return uniform(random, 0, top);
    }
}

// Random hardware and soft limits; the soft ones never above the hardware's.
sim::StimulatorSetup randomDevice(Random& random) {
    sim::StimulatorSetup setup;
    setup.serialNumber = uniform(random, 0, 1) == 1 ? 0x00010005 : 0x00000005;
    auto& hw = setup.hardware;
    hw.maxAmplitude = static_cast<std::uint8_t>(uniform(random, 1, 255));
    hw.maxCharge = uniform(random, 1000, 4000000);
    hw.shortestPeriod = uniform(random, 150, 2000);
    hw.longestPeriod = uniform(random, hw.shortestPeriod, 300000);
    hw.maxWidth = static_cast<std::uint16_t>(uniform(random, 44, 65535));
    hw.maxInterphase = static_cast<std::uint16_t>(uniform(random, 53, 65535));
    auto& soft = setup.softLimits;
    soft.maxAmplitude = static_cast<std::uint8_t>(uniform(random, 1, hw.maxAmplitude));
    soft.maxCharge = uniform(random, 0, hw.maxCharge);
    soft.period = uniform(random, hw.shortestPeriod, hw.longestPeriod);
    return setup;
}

// The limits as the library holds them once connected.
struct HeldLimits {
    std::uint32_t scale;
    std::uint32_t maxHardAmplitude;  // microamperes, like the soft limit
    std::uint32_t maxHardCharge;
    ZMaximumValues soft;
    std::uint32_t minHardFrequency;
    std::uint32_t maxHardFrequency;
    std::uint16_t maxHardWidth;
    std::uint16_t maxHardInterphase;
};

HeldLimits heldLimits(ZStimulator& stimulator) {
    HeldLimits held{};
    held.scale = stimulator.getMinMaxAmplitude() & 0xFFFFU;
    held.maxHardAmplitude = stimulator.getMinMaxAmplitude() >> 16;
    held.maxHardCharge = stimulator.getMaxHardCharge();
    EXPECT_EQ(stimulator.stimulusMaxValues(&held.soft, 0, ZOCVolt::Level0, 0, 0, 0),
              ZResult::Success);
    held.minHardFrequency = stimulator.getMinHardFrequency();
    held.maxHardFrequency = stimulator.getMaxHardFrequency();
    held.maxHardWidth = stimulator.getMaxHardWidth();
    held.maxHardInterphase = stimulator.getMaxHardInterphase();
    return held;
}

struct Args {
    ZConfig configId;
    ZWFType waveformType;
    std::uint8_t pulses;
    std::uint16_t amplitude1, amplitude2, width1, width2;
    std::uint32_t frequency;
    std::uint16_t interphase;
};

// Arguments that mostly fit the held limits, often right at one of them, and
// now and then anything at all.
Args randomArgs(Random& random, const HeldLimits& held) {
    const bool wild = uniform(random, 0, 9) == 0;
    Args a{};
    a.configId = static_cast<ZConfig>(uniform(random, 0, 30) == 0 ? 16 : uniform(random, 1, 15));
    a.waveformType = static_cast<ZWFType>(uniform(random, 0, 30) == 0 ? 2 : uniform(random, 0, 1));
    a.pulses = static_cast<std::uint8_t>(uniform(random, 0, 30) == 0 ? 0 : uniform(random, 1, 255));

    const std::uint32_t highest = std::min(held.soft.maxFrequency, held.maxHardFrequency);
    a.frequency =
        highest >= held.minHardFrequency && uniform(random, 0, 3) != 0
            ? uniform(random, held.minHardFrequency, highest)
            : nearOrAny(random, uniform(random, 0, 1) == 0 ? highest : held.minHardFrequency, 6000);
    a.interphase = static_cast<std::uint16_t>(
        uniform(random, 0, 4) != 0
            ? uniform(random, 53, std::min<std::uint32_t>(held.maxHardInterphase, 500))
            : nearOrAny(random, held.maxHardInterphase, 65535));

    // Widths that leave room for the gap in the period, now and then at a limit.
    const std::int64_t budget =
        static_cast<std::int64_t>(convertFrequencyPeriod(a.frequency)) - a.interphase - 53;
    const auto roomy = static_cast<std::uint32_t>(std::clamp<std::int64_t>(budget / 3, 44, 65535));
    a.width1 = static_cast<std::uint16_t>(
        uniform(random, 0, 4) != 0
            ? uniform(random, 44, std::min<std::uint32_t>(roomy, held.maxHardWidth))
            : nearOrAny(random, uniform(random, 0, 1) == 0 ? 44 : held.maxHardWidth, 65535));

    // Amplitudes up to the soft limit, often at the charge limit.
    const std::uint32_t chargeBound = held.soft.maxCharge / std::max<std::uint32_t>(a.width1, 1);
    const std::uint32_t amplitudeBound =
        std::min<std::uint32_t>(held.soft.maxAmplitude, chargeBound);
    switch (uniform(random, 0, 3)) {
        case 0:
            a.amplitude1 =
                static_cast<std::uint16_t>(nearOrAny(random, held.soft.maxAmplitude, 65535));
            break;
        case 1:
            a.amplitude1 = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(nearOrAny(random, chargeBound, 65535), 65535));
            break;
        default:
            a.amplitude1 = static_cast<std::uint16_t>(uniform(random, 0, amplitudeBound));
    }

    // The second phase: the same, half the amplitude for twice the width, or anything.
    switch (uniform(random, 0, 4)) {
        case 0:
            a.amplitude2 = static_cast<std::uint16_t>(a.amplitude1 / 2);
            a.width2 = static_cast<std::uint16_t>(std::min<std::uint32_t>(a.width1 * 2U, 65535));
            break;
        case 1:
            a.amplitude2 = static_cast<std::uint16_t>(uniform(random, 0, 65535));
            a.width2 = static_cast<std::uint16_t>(uniform(random, 0, 65535));
            break;
        default:
            a.amplitude2 = a.amplitude1;
            a.width2 = a.width1;
    }
    if (wild) {
        a.amplitude1 = static_cast<std::uint16_t>(uniform(random, 0, 65535));
        a.width1 = static_cast<std::uint16_t>(uniform(random, 0, 65535));
        a.frequency = uniform(random, 0, 10000);
        a.interphase = static_cast<std::uint16_t>(uniform(random, 0, 65535));
    }
    return a;
}

std::uint16_t be16(const std::vector<std::uint8_t>& buffer, std::size_t k) {
    return static_cast<std::uint16_t>((requestByte(buffer, k) << 8) | requestByte(buffer, k + 1));
}

// What the device received must be safe by the limits the library holds.
void expectSafe(const std::vector<std::uint8_t>& request, const HeldLimits& held) {
    ASSERT_EQ(requestByte(request, 0), 0x10);
    const std::uint64_t a1 = requestByte(request, 4);
    const std::uint64_t a2 = requestByte(request, 5);
    const std::uint64_t w1 = be16(request, 6);
    const std::uint64_t w2 = be16(request, 8);
    const std::uint64_t gap = be16(request, 10);
    const std::uint64_t interphase = be16(request, 12);
    const std::uint8_t id = requestByte(request, 1);
    EXPECT_TRUE(id >= 1 && id <= 15) << int{id};
    EXPECT_LE(requestByte(request, 3), 1);
    EXPECT_GE(requestByte(request, 2), 1);
    EXPECT_EQ(a1 * w1, a2 * w2) << "unbalanced in device units";
    EXPECT_LE(a1 * held.scale, held.soft.maxAmplitude);
    EXPECT_LE(a2 * held.scale, held.soft.maxAmplitude);
    EXPECT_LE(a1 * held.scale * w1, held.soft.maxCharge);
    // The hardware's limits hold as well: the library keeps the soft ones within them.
    EXPECT_LE(a1 * held.scale, held.maxHardAmplitude);
    EXPECT_LE(a2 * held.scale, held.maxHardAmplitude);
    EXPECT_LE(a1 * held.scale * w1, held.maxHardCharge);
    EXPECT_TRUE(w1 >= 44 && w2 >= 44 && w1 <= held.maxHardWidth && w2 <= held.maxHardWidth);
    EXPECT_TRUE(interphase >= 53 && interphase <= held.maxHardInterphase);
    EXPECT_GE(gap, 53U);
    // The frequency limits are held in whole hertz: the period may be the
    // rounded period of the highest allowed frequency, no shorter.
    const std::uint64_t period = w1 + w2 + gap + interphase;
    EXPECT_GE(period, convertFrequencyPeriod(held.soft.maxFrequency));
    EXPECT_GE(period, convertFrequencyPeriod(held.maxHardFrequency));
    EXPECT_LE(period, convertFrequencyPeriod(held.minHardFrequency));
}

bool samePattern(const sim::PatternState& a, const sim::PatternState& b) {
    return std::tie(a.defined, a.pulses, a.waveformType, a.amplitude1, a.amplitude2, a.width1,
                    a.width2, a.gap, a.interphase) == std::tie(b.defined, b.pulses, b.waveformType,
                                                               b.amplitude1, b.amplitude2, b.width1,
                                                               b.width2, b.gap, b.interphase);
}

class PatternSafety : public VirtualBench {};

TEST_F(PatternSafety, NothingUnsafeReachesTheWire) {
    constexpr unsigned kDevices = 60;
    const unsigned kCallsPerDevice = std::max(1U, safetyCalls(18'000) / kDevices);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", calls " << kDevices * kCallsPerDevice);
    Random random(seed);
    unsigned sent = 0;
    unsigned refused = 0;
    for (unsigned d = 0; d < kDevices; ++d) {
        auto device = plugAndConnect(randomDevice(random));
        ASSERT_EQ(stimulator.isSafetyDisabled(), 0);
        const HeldLimits held = heldLimits(stimulator);
        // A device's soft limits never above its hard ones.
        ASSERT_LE(held.soft.maxAmplitude, held.maxHardAmplitude);
        ASSERT_LE(held.soft.maxCharge, held.maxHardCharge);
        ASSERT_LE(held.soft.maxFrequency, held.maxHardFrequency);
        for (unsigned call = 0; call < kCallsPerDevice; ++call) {
            const Args a = randomArgs(random, held);
            std::vector<sim::PatternState> before;
            for (std::uint8_t id = 0; id < 16; ++id) {
                before.push_back(device->pattern(id));
            }
            device->clearLog();
            const ZResult result = stimulator.configureStimulusPattern(
                a.configId, a.waveformType, a.pulses, a.amplitude1, a.amplitude2, a.width1,
                a.width2, a.frequency, a.interphase);
            const auto requests = device->requests();
            if (requests.empty()) {
                ++refused;
                ASSERT_NE(result, ZResult::Success);
                for (std::uint8_t id = 0; id < 16; ++id) {
                    ASSERT_TRUE(samePattern(device->pattern(id), before[id])) << int{id};
                }
                continue;
            }
            ++sent;
            ASSERT_EQ(requests.size(), 1u);
            ASSERT_NO_FATAL_FAILURE(expectSafe(requests[0], held));
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        stimulator.disconnect();
        bus.unplug(device);
    }
    // Both sides of the property were exercised.
    EXPECT_GT(sent, kDevices * kCallsPerDevice / 20);
    EXPECT_GT(refused, kDevices * kCallsPerDevice / 20);
}

}  // namespace
}  // namespace zstim::test
