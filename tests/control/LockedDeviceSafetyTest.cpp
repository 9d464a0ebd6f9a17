// A randomized safety property of the device lock: whatever sequence of calls an
// application makes, while the object holds its device locked none of the
// commands the lock forbids (manual and group stimulation, output measurement,
// play, pause, trigger start) reaches the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "support/SafetyRuns.h"
#include "support/VirtualBench.h"

namespace zstim::test {
namespace {

using Random = std::mt19937;

unsigned uniform(Random& random, unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random);
}

bool forbiddenWhenLocked(std::uint8_t command) {
    switch (command) {
        case 0x01:  // manual stimulus
        case 0x02:  // output measurement
        case 0x09:  // play
        case 0x0B:  // pause
        case 0x14:  // group stimulus
        case 0x15:  // trigger start
            return true;
        default:
            return false;
    }
}

// A device that connects locked by its EEPROM lock byte or by modules that do
// not answer as declared, or unlocked.
sim::StimulatorSetup randomDevice(Random& random) {
    sim::StimulatorSetup setup;
    setup.lockByte = uniform(random, 0, 2) == 0 ? 1 : 0;
    setup.modules.resize(uniform(random, 1, 16));
    setup.hardware.moduleCount = static_cast<std::uint8_t>(setup.modules.size());
    // Now and then a declared module that does not answer: that locks as well.
    for (auto& module : setup.modules) {
        module.status = static_cast<std::uint8_t>(uniform(random, 0, 30) == 0 ? 0 : 1);
    }
    return setup;
}

ZConfig randomConfig(Random& random) { return static_cast<ZConfig>(uniform(random, 0, 16)); }

// One application call, chosen at random from every kind of member, the lock's
// own EEPROM byte and reconnecting (which reads the lock again) included.
void randomCall(ZStimulator& s, Random& random) {
    const auto electrode = [&] { return static_cast<std::uint8_t>(uniform(random, 0, 100)); };
    switch (uniform(random, 0, 17)) {
        case 0:
            (void)s.manualStimulus(electrode(), randomConfig(random));
            break;
        case 1: {
            ZGroupStimulus group{};
            const auto count = static_cast<std::uint8_t>(uniform(random, 0, 4));
            for (unsigned i = 0; i < 16; ++i) {
                group.electrode[i] = electrode();
                group.pattern[i] = static_cast<std::uint8_t>(uniform(random, 0, 16));
            }
            (void)s.groupStimulus(static_cast<std::uint8_t>(uniform(random, 0, 1)),
                                  static_cast<std::uint8_t>(uniform(random, 0, 1)),
                                  static_cast<std::uint16_t>(uniform(random, 0, 3)), count, &group);
            break;
        }
        case 2: {
            ZOutputMeasurement output{};
            (void)s.measureOutputVoltage(&output, static_cast<std::uint8_t>(uniform(random, 0, 16)),
                                         electrode());
            break;
        }
        case 3: {
            ZTestModules results{};
            (void)s.testModules(&results);
            break;
        }
        case 4:
            (void)s.play(static_cast<std::uint16_t>(uniform(random, 0, 3)));
            break;
        case 5:
            (void)s.pause();
            break;
        case 6:
            (void)s.stop();
            break;
        case 7:
            (void)s.triggerStimulus(static_cast<ZTriggerType>(uniform(random, 0, 4)));
            break;
        case 8:
            (void)s.stopTriggerStimulus();
            break;
        case 9:
            (void)s.beginningOfSequence();
            (void)s.autoStimulus(electrode(), randomConfig(random));
            (void)s.wait(static_cast<std::uint16_t>(uniform(random, 0, 10)));
            (void)s.endOfSequence();
            break;
        case 10:
            (void)s.configureStimulusPattern(randomConfig(random), ZWFType::Waveform0, 1, 100, 100,
                                             100, 100, 100, 100);
            break;
        case 11:
            (void)s.enableModule(static_cast<std::uint8_t>(uniform(random, 0, 16)));
            break;
        case 12:
            (void)s.disableModule(static_cast<std::uint8_t>(uniform(random, 0, 16)));
            break;
        case 13:
            (void)s.WriteEEProm(244, static_cast<std::uint8_t>(uniform(random, 0, 1)));
            break;
        case 14:
            (void)s.disconnect();
            (void)s.connect(ZInterfaceType::Usb, nullptr);
            break;
        case 15: {
            ZSequenceStatus status{};
            (void)s.readSequenceStatus(&status);
            break;
        }
        case 16:
            (void)s.beginningOfGroup();
            (void)s.autoStimulus(electrode(), randomConfig(random));
            (void)s.endOfGroup();
            break;
        default:
            (void)s.disconnect();
            break;
    }
}

class LockedDeviceSafety : public VirtualBench {};

TEST_F(LockedDeviceSafety, ALockedObjectSendsNothingTheLockForbids) {
    constexpr unsigned kDevices = 40;
    const unsigned callsPerDevice = std::max(1U, safetyCalls(8'000) / kDevices);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Random random(seed);
    unsigned callsWhileLocked = 0;
    unsigned forbiddenSentWhileUnlocked = 0;
    for (unsigned d = 0; d < kDevices; ++d) {
        auto device = plugAndConnect(randomDevice(random));
        (void)stimulator.configureStimulusPattern(ZConfig::Config1, ZWFType::Waveform0, 1, 100, 100,
                                                  100, 100, 100, 100);
        for (unsigned call = 0; call < callsPerDevice; ++call) {
            const bool locked = stimulator.isConnected() == 1 && stimulator.isDeviceLocked() == 1;
            device->clearLog();
            randomCall(stimulator, random);
            for (const auto& request : device->requests()) {
                const std::uint8_t command = requestByte(request, 0);
                // Reconnecting reads the lock again; only what went out while the
                // lock stood counts.
                if (command == 0x0D) {
                    break;
                }
                if (locked) {
                    ASSERT_FALSE(forbiddenWhenLocked(command))
                        << "command " << int{command} << " sent to a locked device";
                } else if (forbiddenWhenLocked(command)) {
                    ++forbiddenSentWhileUnlocked;
                }
            }
            callsWhileLocked += locked ? 1 : 0;
        }
        stimulator.disconnect();
        bus.unplug(device);
    }
    // Both sides were exercised: calls on locked objects, and the forbidden
    // commands going out when nothing locked them.
    EXPECT_GT(callsWhileLocked, kDevices * callsPerDevice / 10);
    EXPECT_GT(forbiddenSentWhileUnlocked, 0U);
}

}  // namespace
}  // namespace zstim::test
