#pragma once

// What the hot-plug stress tests share: one object per stimulator, the record of
// what its commands returned, and the commands the application threads run on it
// while its device comes and goes.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zstim/ZStimulator.h"

namespace zstim::test {

// What unplugging can do to a command: refuse it because the device is absent
// (-12), or fail its write or read on the vanished handle (-17, -18). A wrong
// echo (-132) is not among them: a handle, including one on a device added
// again, receives only answers to requests written after it was opened, so one
// would mean an answer reaching the wrong exchange.
inline bool unplugResult(ZResult result) {
    return result == ZResult::Success || result == ZResult::DeviceNotAttached ||
           result == ZResult::WriteFailed || result == ZResult::ReadFailed;
}

// A fresh seed for each run, unless ZSTIM_STRESS_SEED repeats a printed one.
inline std::uint32_t stressSeed() {
    if (const char* given = std::getenv("ZSTIM_STRESS_SEED"); given != nullptr) {
        return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
    }
    return std::random_device{}();
}

// Entries of a /proc/self directory: open descriptors, or live threads.
inline std::size_t entriesOf(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

using Eeprom = std::array<std::uint8_t, 256>;

// One stimulator, the object connected to it, and what the object's commands
// returned. Only the owning application thread uses the object and the plain
// counters; the plugging thread reads the atomic ones to know that a change was
// seen.
struct StressStation {
    // The electrode manual stimuli go to, and the sequence status the device
    // answers while it holds no sequence.
    StressStation(std::uint8_t stimulusElectrode, std::uint8_t noSequenceStatus)
        : electrode(stimulusElectrode), idleSequenceStatus(noSequenceStatus) {}

    static constexpr std::size_t kFaultsKept = 8;  // the rest are only counted

    std::uint8_t electrode;
    std::uint8_t idleSequenceStatus;
    std::uint32_t serial = 0;
    Eeprom eeprom{};
    std::unique_ptr<ZStimulator> stimulator;

    std::atomic<int> absent{0};     // commands refused with -12
    std::atomic<int> answered{0};   // commands that succeeded
    int transportFailures = 0;      // -17 and -18
    std::uint32_t stimuliSent = 0;  // manual stimuli answered with success
    // Manual stimuli whose write or read failed: the device may have received them.
    std::uint32_t stimuliInDoubt = 0;
    int faults = 0;
    std::vector<std::string> faultLog;

    void fault(const std::string& what) {
        if (++faults <= static_cast<int>(kFaultsKept)) {
            faultLog.push_back(what);
        }
    }
};

// Runs one command and checks what it returned; a successful answer must be this
// device's own.
struct Command {
    const char* name = nullptr;
    ZResult (*run)(StressStation& station) = nullptr;
};

inline ZResult readEeprom(StressStation& station) {
    ZReadEEpromOutput output{};
    const ZResult result = station.stimulator->ReadEeprom(&output);
    if (result == ZResult::Success &&
        !std::equal(station.eeprom.begin(), station.eeprom.end(), output.eeprom)) {
        station.fault("ReadEeprom answered another device's contents");
    }
    return result;
}

inline ZResult readDeviceInfo(StressStation& station) {
    ZDeviceInfo info{};
    const ZResult result = station.stimulator->readDeviceInfo(&info);
    if (result == ZResult::Success && info.serialNumber != station.serial) {
        station.fault("readDeviceInfo answered serial " + std::to_string(info.serialNumber));
    }
    return result;
}

inline ZResult manualStimulus(StressStation& station) {
    const ZResult result = station.stimulator->manualStimulus(station.electrode, ZConfig::Config1);
    if (result == ZResult::Success) {
        ++station.stimuliSent;
    } else if (result == ZResult::WriteFailed || result == ZResult::ReadFailed) {
        ++station.stimuliInDoubt;
    }
    return result;
}

inline ZResult readSequenceStatus(StressStation& station) {
    ZSequenceStatus status{99};
    const ZResult result = station.stimulator->readSequenceStatus(&status);
    if (result == ZResult::Success && status.status != station.idleSequenceStatus) {
        station.fault("readSequenceStatus answered " + std::to_string(status.status));
    }
    return result;
}

inline constexpr std::array<Command, 4> kStationCommands{{
    {"ReadEeprom", readEeprom},
    {"readDeviceInfo", readDeviceInfo},
    {"manualStimulus", manualStimulus},
    {"readSequenceStatus", readSequenceStatus},
}};

// The shared commands followed by a test's own.
template <std::size_t N>
constexpr std::array<Command, kStationCommands.size() + N> withStationCommands(
    const std::array<Command, N>& own) {
    std::array<Command, kStationCommands.size() + N> all{};
    const auto rest = std::copy(kStationCommands.begin(), kStationCommands.end(), all.begin());
    std::copy(own.begin(), own.end(), rest);
    return all;
}

inline void runCommand(StressStation& station, const Command& command) {
    const ZResult result = command.run(station);
    if (!unplugResult(result)) {
        station.fault(std::string(command.name) + " returned " + std::to_string(result));
    } else if (result == ZResult::DeviceNotAttached) {
        ++station.absent;
    } else if (result == ZResult::Success) {
        ++station.answered;
    } else {
        ++station.transportFailures;
    }
}

// The application threads: thread t owns stations t, t + threads, t + 2 * threads
// and so on, and runs randomly picked commands on them until stopped. The picks
// follow from the seed, so a printed seed repeats them.
class CommandThreads {
public:
    template <typename Station, std::size_t N, std::size_t M>
    CommandThreads(std::array<Station, N>& stations, std::size_t threads,
                   const std::array<Command, M>& commands, std::uint32_t seed) {
        for (std::size_t t = 0; t < threads; ++t) {
            threads_.emplace_back([this, &stations, &commands, threads, t, seed] {
                std::mt19937 random(seed + static_cast<std::uint32_t>(t) + 1);
                std::uniform_int_distribution<std::size_t> pickObject(0, N / threads - 1);
                std::uniform_int_distribution<std::size_t> pickCommand(0, M - 1);
                while (!done_) {
                    StressStation& station = stations[t + threads * pickObject(random)];
                    runCommand(station, commands[pickCommand(random)]);
                }
            });
        }
    }
    CommandThreads(const CommandThreads&) = delete;
    CommandThreads& operator=(const CommandThreads&) = delete;
    ~CommandThreads() { stop(); }

    // Returns once every thread has finished its last command.
    void stop() {
        done_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

}  // namespace zstim::test
