// Twelve stimulators pulled out and plugged back in at random while application
// threads keep their objects busy: every command ends in success, absence or a
// transport failure, answers never reach the wrong object, nothing hangs, every
// object works again once its device is back, and nothing the library opened or
// started outlives the last object.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/HotplugSupport.h"
#include "support/StressStation.h"
#include "support/VirtualBench.h"
#include "transport/MonitorThread.h"

namespace zstim::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kDevices = 12;
constexpr std::size_t kThreads = 4;  // thread t owns objects t, t + 4 and t + 8
constexpr auto kPluggingTime = 1500ms;
constexpr int kMostRounds = 400;
constexpr std::uint8_t kElectrode = 5;

// One virtual stimulator and the object connected to it. The plugging thread
// reads `absent` to know that an unplugging was seen.
struct Station : StressStation {
    Station() : StressStation(kElectrode, static_cast<std::uint8_t>(sim::PlayerState::Empty)) {}

    std::shared_ptr<sim::VirtualStimulator> device;
};

ZResult readPattern(StressStation& station) {
    ZStimulusConfiguration pattern{};
    const ZResult result = station.stimulator->readStimulusPattern(&pattern, ZConfig::Config1);
    if (result == ZResult::Success && pattern.pulses != 1) {
        station.fault("readStimulusPattern answered " + std::to_string(pattern.pulses) + " pulses");
    }
    return result;
}

// The cached identity stays; only the USB address follows the device's presence.
ZResult getters(StressStation& station) {
    ZStimulator& stimulator = *station.stimulator;
    const std::uint32_t address = stimulator.getUSBAddress();
    if (stimulator.isConnected() != 1 || stimulator.getSerialNumber() != station.serial ||
        stimulator.getNumberModules() != 16 || (address != 0 && address != station.serial)) {
        station.fault("getters changed while connected");
    }
    return ZResult::Success;
}

constexpr auto kCommands = withStationCommands(std::array<Command, 2>{{
    {"readStimulusPattern", readPattern},
    {"getters", getters},
}});

class HotplugStress : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kDevices; ++i) {
            auto& station = stations[i];
            station.serial = static_cast<std::uint32_t>(1001 + i);
            sim::StimulatorSetup setup = setupWithSerial(std::to_wstring(station.serial));
            for (std::size_t byte = 0; byte < setup.eeprom.size(); ++byte) {
                setup.eeprom[byte] = static_cast<std::uint8_t>(byte * 7 + i);
            }
            station.device = bus.plug(setup);
            station.eeprom = station.device->eeprom();
        }
        // ThreadSanitizer's runtime starts a thread of its own along with the
        // process's first one; that one must not count as left behind.
        std::thread([] {}).join();
        descriptorsBefore = entriesOf("/proc/self/fd");
        threadsBefore = entriesOf("/proc/self/task");

        std::vector<std::uint32_t> serials;
        ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        ASSERT_EQ(serials.size(), kDevices);
        for (std::size_t i = 0; i < kDevices; ++i) {
            auto& station = stations[i];
            ASSERT_EQ(serials[i], station.serial);
            station.stimulator = std::make_unique<ZStimulator>();
            ZStimulator& stimulator = *station.stimulator;
            ASSERT_EQ(stimulator.setDevice(static_cast<std::uint32_t>(i)), ZResult::Success);
            ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
            ASSERT_EQ(stimulator.configureStimulusPattern(ZConfig::Config1, ZWFType::Waveform0, 1,
                                                          100, 100, 100, 100, 100, 60),
                      ZResult::Success);
        }
    }

    sim::VirtualBus bus;
    std::array<Station, kDevices> stations;
    std::size_t descriptorsBefore = 0;
    std::size_t threadsBefore = 0;
};

TEST_F(HotplugStress, ObjectsKeepWorkingWhileTheirDevicesComeAndGo) {
    const std::uint32_t seed = stressSeed();
    SCOPED_TRACE("ZSTIM_STRESS_SEED=" + std::to_string(seed));

    CommandThreads application(stations, kThreads, kCommands, seed);

    // Toggles random devices, so several are out at a time. After an unplugging
    // the owner's next command must be refused as absent: the monitor has closed
    // the device by the time unplug() returns.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pickDevice(0, kDevices - 1);
    std::vector<std::string> unseen;
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPluggingTime;
    for (; rounds < kMostRounds && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const std::size_t pick = pickDevice(random);
        Station& station = stations[pick];
        if (!station.device->plugged()) {
            bus.replug(station.device);
            continue;
        }
        const int absentBefore = station.absent;
        bus.unplug(station.device);
        if (!eventually([&] { return station.absent > absentBefore; })) {
            unseen.push_back("round " + std::to_string(rounds) + ", device " +
                             std::to_string(pick));
            break;
        }
    }
    for (Station& station : stations) {
        bus.replug(station.device);  // leaves a plugged device alone
    }
    application.stop();
    RecordProperty("plugging_rounds", rounds);

    EXPECT_TRUE(unseen.empty()) << "unpluggings their objects never saw: "
                                << ::testing::PrintToString(unseen);
    int answered = 0;
    int absent = 0;
    int transportFailures = 0;
    for (std::size_t i = 0; i < kDevices; ++i) {
        Station& station = stations[i];
        SCOPED_TRACE("device " + std::to_string(i));
        EXPECT_EQ(station.faults, 0) << ::testing::PrintToString(station.faultLog);
        answered += station.answered;
        absent += station.absent;
        transportFailures += station.transportFailures;

        // Back without a new connect, talking to its own device.
        ZStimulator& stimulator = *station.stimulator;
        EXPECT_EQ(stimulator.isConnected(), 1);
        EXPECT_EQ(readEeprom(station), ZResult::Success);
        EXPECT_EQ(readDeviceInfo(station), ZResult::Success);
        EXPECT_EQ(manualStimulus(station), ZResult::Success);
        EXPECT_EQ(station.faults, 0) << ::testing::PrintToString(station.faultLog);

        // Every stimulus answered with success was delivered by this device, and
        // none it delivered was for another object.
        const std::uint32_t delivered = station.device->stimulationCount();
        EXPECT_GE(delivered, station.stimuliSent);
        EXPECT_LE(delivered, station.stimuliSent + station.stimuliInDoubt);
    }
    RecordProperty("answered", answered);
    RecordProperty("absent_results", absent);
    RecordProperty("transport_failures", transportFailures);

    for (Station& station : stations) {
        station.stimulator.reset();
    }
    EXPECT_FALSE(monitorRunning());
    EXPECT_EQ(entriesOf("/proc/self/fd"), descriptorsBefore);
    // A joined thread may linger in the task list for a moment; a leaked one stays.
    // (The thread started in SetUp may still have counted then, hence at most.)
    EXPECT_TRUE(eventually([this] { return entriesOf("/proc/self/task") <= threadsBefore; }))
        << entriesOf("/proc/self/task") << " threads, " << threadsBefore << " before";
}

}  // namespace
}  // namespace zstim::test
