// Stimulators on a mocked kernel removed and added again at random, their
// events reaching the library through the real udev monitor, while application
// threads use them: every command ends in success, absence or a transport
// failure, answers never reach the wrong object, every object works again once
// its device is back, and nothing the library opened or started outlives the
// last object.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "hidraw/MockedHidraw.h"
#include "hidraw/QuietProcess.h"
#include "support/HotplugSupport.h"
#include "support/StressStation.h"
#include "transport/MonitorThread.h"
#include "zstim/ZStimulator.h"

namespace zstim::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kStimulatorVendor = 0x04D8;
constexpr std::uint16_t kStimulatorProduct = 0x003F;
constexpr std::size_t kDevices = 4;
constexpr std::size_t kThreads = 2;  // thread t owns objects t and t + 2
constexpr auto kPluggingTime = 1500ms;
// The mocking library keeps track of at most 50 mocked nodes in a process, removed
// ones included, and aborts beyond: the rounds stop after this many removals.
constexpr int kMostRemovals = 24;
constexpr std::uint8_t kManualStimulus = 0x01;
// connect marks every pattern defined, and the firmware below accepts any
// stimulus; it answers zeros past the status byte, so no sequence is stored.
constexpr std::uint8_t kElectrode = 5;
constexpr std::uint8_t kIdleSequenceStatus = 0;

void putBig(Packet& report, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        report[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

// A stimulator's firmware, as far as the handshake and the commands below need
// it: 16 enabled modules, an unlocked EEPROM of its own, and success for every
// other command.
DeviceModel firmware(std::uint32_t serial, const Eeprom& eeprom) {
    return [serial, eeprom](const Packet& written) -> std::vector<Packet> {
        if (written.size() < 3) {
            return {};
        }
        Packet answer(64, 0);
        answer[0] = written[1];    // the echo
        answer[1] = 1;             // success
        if (written[1] == 0x0D) {  // device information
            putBig(answer, 2, serial, 4);
            putBig(answer, 6, 0x0602, 2);  // motherboard firmware
            putBig(answer, 8, 0x0105, 2);  // protocol
            for (std::size_t module = 0; module < 16; ++module) {
                answer[10 + 3 * module] = 1;
                putBig(answer, 11 + 3 * module, 0x0300, 2);
            }
        } else if (written[1] == 0x13) {  // soft limits
            answer[2] = 12;
            answer[3] = 150;
            putBig(answer, 4, 40000, 4);
            putBig(answer, 8, 1000, 4);
        } else if (written[1] == 0x00 && written[2] == 0xF8) {  // hardware values
            answer[2] = 16;                                     // modules
            answer[3] = 15;
            answer[4] = 7;
            answer[5] = 200;
            putBig(answer, 6, 900000, 4);
            putBig(answer, 10, 200, 4);
            putBig(answer, 14, 250000, 4);
            putBig(answer, 18, 4000, 2);
            putBig(answer, 20, 3000, 2);
        } else if (written[1] == 0x00 && written[2] >= 0xF1 && written[2] <= 0xF5) {
            // EEPROM block 1 holds bytes 0 to 31, blocks 2 to 5 hold 56 bytes each.
            const std::size_t block = written[2] - 0xF1;
            const std::size_t first = block == 0 ? 0 : 32 + 56 * (block - 1);
            const std::size_t length = block == 0 ? 32 : 56;
            std::copy_n(eeprom.begin() + static_cast<std::ptrdiff_t>(first), length,
                        answer.begin() + 2);
        }
        return {answer};
    };
}

// The process's descriptors, counted by what they lead to. Sockets are left
// out: the mocked kernel opens some for every device it adds. A terminal whose
// device was removed counts under its old name.
std::map<std::string, int> descriptorTargets() {
    constexpr std::string_view kDeleted = " (deleted)";
    std::map<std::string, int> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.starts_with("socket:")) {
            continue;
        }
        if (target.ends_with(kDeleted)) {
            target.resize(target.size() - kDeleted.size());
        }
        ++targets[target];
    }
    return targets;
}

// One stimulator serial, the mocked devices that carried it so far (the last
// one is the current), and the object connected to it. Only the owning
// application thread uses the object and the plain counters; the plugging
// thread reads `absent` and `answered` to know that a removal or an addition was
// seen.
struct Station : StressStation {
    Station() : StressStation(kElectrode, kIdleSequenceStatus) {}

    std::string serialString;
    std::vector<std::size_t> mocked;
    bool present = true;
};

class HidrawHotplugStress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MockedHidraw::active()) << "run this binary under umockdev-wrapper";
        for (std::size_t i = 0; i < kDevices; ++i) {
            Station& station = stations[i];
            station.serial = static_cast<std::uint32_t>(301 + i);
            station.serialString = "00" + std::to_string(station.serial);
            for (std::size_t byte = 0; byte < station.eeprom.size(); ++byte) {
                station.eeprom[byte] = static_cast<std::uint8_t>(byte * 5 + i);
            }
            station.eeprom[243] = 0;  // safety checks on
            station.eeprom[244] = 0;  // not locked
            add(station);
        }
        // The testbed's own threads and descriptors exist once its threads
        // sleep. A sanitizer's runtime may start a thread along with the
        // process's first.
        std::thread([] {}).join();
        ASSERT_TRUE(waitForOtherThreadsAsleep());
        descriptorsBefore = descriptorTargets();
        threadsBefore = entriesOf("/proc/self/task");

        std::vector<std::uint32_t> serials;
        ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        ASSERT_EQ(serials.size(), kDevices);
        for (Station& station : stations) {
            const auto found = std::find(serials.begin(), serials.end(), station.serial);
            ASSERT_NE(found, serials.end());
            station.stimulator = std::make_unique<ZStimulator>();
            ASSERT_EQ(
                station.stimulator->setDevice(static_cast<std::uint32_t>(found - serials.begin())),
                ZResult::Success);
            ASSERT_EQ(station.stimulator->connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
        }
    }

    void add(Station& station) {
        station.mocked.push_back(
            bed.addDevice({kStimulatorVendor, kStimulatorProduct, station.serialString,
                           firmware(station.serial, station.eeprom)}));
        station.present = true;
    }

    // Manual stimuli that reached any of the station's mocked devices.
    std::uint32_t stimuliReceived(const Station& station) const {
        std::uint32_t received = 0;
        for (const std::size_t number : station.mocked) {
            for (const Packet& written : bed.writes(number)) {
                if (written.size() > 1 && written[1] == kManualStimulus) {
                    ++received;
                }
            }
        }
        return received;
    }

    MockedHidraw bed;
    std::array<Station, kDevices> stations;
    std::map<std::string, int> descriptorsBefore;
    std::size_t threadsBefore = 0;
};

TEST_F(HidrawHotplugStress, ObjectsKeepWorkingWhileTheirDevicesAreRemovedAndAddedAgain) {
    const std::uint32_t seed = stressSeed();
    SCOPED_TRACE("ZSTIM_STRESS_SEED=" + std::to_string(seed));

    CommandThreads application(stations, kThreads, kStationCommands, seed);

    // Toggles random devices, so several are out at a time. The events reach the
    // library through udev a little later. Each change waits until the object has
    // seen it (refused as absent, or answering again without a new connect): the
    // mocked kernel's uevent socket holds only a few events, and one sent to a
    // full socket ends the process.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pickDevice(0, kDevices - 1);
    std::vector<std::string> unseen;
    const auto toggle = [&](std::size_t pick) {
        Station& station = stations[pick];
        const bool adding = !station.present;
        const int absentBefore = station.absent;
        const int answeredBefore = station.answered;
        if (adding) {
            add(station);
        } else {
            bed.removeDevice(station.mocked.back());
            station.present = false;
        }
        const bool seen = eventually([&] {
            return adding ? station.answered > answeredBefore : station.absent > absentBefore;
        });
        if (!seen) {
            unseen.push_back((adding ? "addition of device " : "removal of device ") +
                             std::to_string(pick));
        }
        return seen;
    };
    int rounds = 0;
    int removals = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPluggingTime;
    while (removals < kMostRemovals && std::chrono::steady_clock::now() < deadline) {
        const std::size_t pick = pickDevice(random);
        removals += stations[pick].present ? 1 : 0;
        ++rounds;
        if (!toggle(pick)) {
            break;
        }
    }
    for (std::size_t pick = 0; pick < kDevices; ++pick) {
        if (!stations[pick].present) {
            toggle(pick);
        }
    }
    application.stop();
    RecordProperty("plugging_rounds", rounds);

    EXPECT_TRUE(unseen.empty()) << "changes their objects never saw: "
                                << ::testing::PrintToString(unseen);
    int transportFailures = 0;
    for (std::size_t i = 0; i < kDevices; ++i) {
        Station& station = stations[i];
        SCOPED_TRACE("device " + std::to_string(i));
        EXPECT_EQ(station.faults, 0) << ::testing::PrintToString(station.faultLog);
        transportFailures += station.transportFailures;

        // Back without a new connect, talking to its own device.
        ZStimulator& stimulator = *station.stimulator;
        EXPECT_EQ(stimulator.isConnected(), 1);
        EXPECT_EQ(readEeprom(station), ZResult::Success);
        EXPECT_EQ(readDeviceInfo(station), ZResult::Success);
        EXPECT_EQ(manualStimulus(station), ZResult::Success);
        EXPECT_EQ(station.faults, 0) << ::testing::PrintToString(station.faultLog);

        // Every stimulus answered with success reached this serial's devices, and
        // none that reached them was another object's.
        const std::uint32_t received = stimuliReceived(station);
        EXPECT_GE(received, station.stimuliSent);
        EXPECT_LE(received, station.stimuliSent + station.stimuliInDoubt);
    }
    RecordProperty("transport_failures", transportFailures);

    for (Station& station : stations) {
        station.stimulator.reset();
    }
    EXPECT_FALSE(monitorRunning());
    ASSERT_TRUE(waitForOtherThreadsAsleep());
    // Every device is in again, so the testbed holds what it held before, plus
    // one end of the terminal behind each node added since. A handle the library
    // left open would be a second descriptor on its node's terminal.
    const std::map<std::string, int> descriptorsAfter = descriptorTargets();
    std::vector<std::string> changed;
    for (const auto& [target, count] : descriptorsAfter) {
        const auto before = descriptorsBefore.find(target);
        const int expected = before != descriptorsBefore.end() ? before->second
                             : target.starts_with("/dev/pts/") ? 1
                                                               : 0;
        if (count != expected) {
            changed.push_back(target + " x" + std::to_string(count));
        }
    }
    for (const auto& [target, count] : descriptorsBefore) {
        if (!descriptorsAfter.contains(target)) {
            changed.push_back(target + " closed");
        }
    }
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
    // A joined thread may linger in the task list for a moment; a leaked one stays.
    // (The thread started in SetUp may still have counted then, hence at most.)
    EXPECT_TRUE(eventually([this] { return entriesOf("/proc/self/task") <= threadsBefore; }))
        << entriesOf("/proc/self/task") << " threads, " << threadsBefore << " before";
}

}  // namespace
}  // namespace zstim::test
