// Electrode channel maps and electrode/pattern groups from the fuzzer, on a
// virtual stimulator with all 16 modules enabled and two patterns configured.
// The wire log shows what reached the device: no request may name a channel
// above 96, every electrode goes out as the channel of the last map that was
// accepted, and a call that fails either sent nothing or was refused by the
// device.
//
// Input: a sequence of operations, each a selector byte and its arguments.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ByteReader.h"
#include "FuzzCheck.h"
#include "zstim/ZStimulator.h"
#include "zstim/sim.h"

namespace zstim::fuzz {
namespace {

// This is the highest channel a request may name, and the highest electrode a map covers.
constexpr std::uint8_t kHighestChannel = 96;
// A group carries up to this many electrode/pattern pairs; channelsOf also caps a logged count at
// this value.
constexpr std::size_t kPairs = 16;
// Entries past the count are preset to this value, so any write to them shows.
constexpr std::uint8_t kUnusedEntry = 0xEE;  // group entries beyond the count

// Selectors are taken modulo Count, 5, so Count itself is never run.
enum class Operation : std::uint8_t { Map, Manual, Auto, Group, SequenceStep, Count };

// Request payload byte k of a logged output report (report id first).
std::uint8_t payload(const std::vector<std::uint8_t>& report, std::size_t k) {
    return report.at(k + 1);
}

// The channels a request names, by its command.
std::vector<std::uint8_t> channelsOf(const std::vector<std::uint8_t>& report) {
    // Payload byte 0 is the command code. Commands not listed name no channel, so checkWire skips
    // them.
    switch (payload(report, 0)) {
        case 0x01:  // manual stimulus
        case 0x04:  // auto stimulus
            return {payload(report, 1)};
        case 0x02:  // measurement
            return {payload(report, 2)};
        case 0x14: {  // group stimulus
            std::vector<std::uint8_t> channels;
            // The count from the report is capped at 16, so a bad count cannot walk past the pairs
            // area. Pair i's channel sits at payload 6 + 2i; for i = 2 that is payload byte 10.
            const std::size_t count = std::min<std::size_t>(payload(report, 5), kPairs);
            for (std::size_t i = 0; i < count; ++i) {
                channels.push_back(payload(report, 6 + 2 * i));
            }
            return channels;
        }
        default:
            return {};
    }
}

using Map = std::array<std::uint8_t, 97>;  // channel by electrode 0 to 96

// map_ starts from this, entry e holding channel e, until a map update is accepted.
Map identityMap() {
    Map map{};
    for (std::size_t electrode = 0; electrode < map.size(); ++electrode) {
        map[electrode] = static_cast<std::uint8_t>(electrode);
    }
    return map;
}

// A map record is acceptable when every entry is a channel up to 96 and no
// channel other than 0 appears twice.
bool acceptable(const ZElectrodeChannelMap& record) {
    // Bank b's entry k is electrode 32b + k + 1, matching the offsets in updateMap; bank2[0] is
    // electrode 33. Channel 0 is the only one allowed to repeat.
    std::array<bool, kHighestChannel + 1> used{};
    for (const auto* bank : {record.bank1, record.bank2, record.bank3}) {
        for (std::size_t k = 0; k < 32; ++k) {
            const std::uint8_t channel = bank[k];
            if (channel > kHighestChannel || (channel != 0 && used[channel])) {
                return false;
            }
            used[channel] = true;
        }
    }
    return true;
}

class Bench {
public:
    // The device is plugged into the bus before the scan, so the object finds it, connects
    // unlocked and has patterns 1 and 2 configured before any fuzzed operation.
    Bench() {
        sim::StimulatorSetup setup;                           // 16 enabled modules
        setup.clock = std::make_shared<sim::VirtualClock>();  // a sequence never plays on
        device_ = bus_.plug(setup);
        stimulator_ = std::make_unique<ZStimulator>();
        std::vector<std::uint32_t> serials;
        check(ZStimulator::scanForDevices(serials) == ZResult::Success, "scan");
        check(stimulator_->setDevice(0) == ZResult::Success, "select");
        check(stimulator_->connect(ZInterfaceType::Usb, nullptr) == ZResult::Success, "connect");
        check(stimulator_->isDeviceLocked() == 0, "an unlocked device");
        check(stimulator_->configureStimulusPattern(ZConfig::Config1, ZWFType::Waveform0, 1, 100,
                                                    100, 100, 100, 100, 60) == ZResult::Success,
              "pattern 1");
        check(stimulator_->configureStimulusPattern(ZConfig::Config2, ZWFType::Waveform1, 3, 200,
                                                    100, 100, 200, 1000, 60) == ZResult::Success,
              "pattern 2");
    }

    // stimulator_ is set in the constructor, so this check matters only if construction stopped
    // early.
    ~Bench() {
        if (stimulator_) {
            (void)stimulator_->disconnect();
        }
    }
    // The object is tied to this bench's bus and device, so Bench is neither copied nor moved.
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    Bench(Bench&&) = delete;
    Bench& operator=(Bench&&) = delete;

    void run(Operation operation, ByteReader& args) {
        // The log is cleared before each operation, so exchanges() and checkWire see only this
        // operation's traffic.
        device_->clearLog();
        switch (operation) {
            case Operation::Map:
                updateMap(args);
                break;
            case Operation::Manual: {
                const std::uint8_t electrode = args.byte();
                const auto pattern = static_cast<ZConfig>(static_cast<std::int8_t>(args.byte()));
                single(stimulator_->manualStimulus(electrode, pattern), electrode);
                break;
            }
            case Operation::Auto: {
                const std::uint8_t electrode = args.byte();
                const auto pattern = static_cast<ZConfig>(static_cast<std::int8_t>(args.byte()));
                single(stimulator_->autoStimulus(electrode, pattern), electrode);
                break;
            }
            case Operation::Group:
                group(args);
                break;
            case Operation::SequenceStep:
                sequenceStep(args.byte());
                break;
            case Operation::Count:
                break;
        }
        checkWire();
    }

private:
    struct Exchange {
        std::vector<std::uint8_t> request;
        // Taken from byte 1 of the answer; it stays empty if the answer is one byte or shorter.
        std::optional<std::uint8_t> status;  // of the answer, if one came
    };

    // The exchanges of the last call; the virtual device answers every request.
    std::vector<Exchange> exchanges() const {
        // Each answer's status is attached to the latest request. An answer logged before any
        // request is ignored.
        std::vector<Exchange> found;
        for (const sim::WireRecord& record : device_->log()) {
            if (record.direction == sim::WireRecord::Direction::Request) {
                found.push_back({record.bytes, std::nullopt});
            } else if (!found.empty() && record.bytes.size() > 1) {
                found.back().status = record.bytes[1];
            }
        }
        return found;
    }

    // What any call may send: one request at most, naming no channel above 96;
    // a failure either sent nothing or was the device's own refusal.
    void checkCall(ZResult result) {
        const std::vector<Exchange> sent = exchanges();
        check(sent.size() <= 1, "one request per call at most");
        if (sent.empty()) {
            check(result != ZResult::Success, "a call that sent nothing failed");
            return;
        }
        check(sent[0].status.has_value(), "the virtual device answered");
        // With one request sent, success must coincide exactly with a device status of 1.
        check((result == ZResult::Success) == (*sent[0].status == 1),
              "a call succeeds exactly when the device says so");
    }

    void checkWire() {
        for (const sim::WireRecord& record : device_->log()) {
            if (record.direction != sim::WireRecord::Direction::Request) {
                continue;
            }
            for (const std::uint8_t channel : channelsOf(record.bytes)) {
                check(channel <= kHighestChannel, "no request names a channel above 96");
            }
        }
    }

    // An even first byte means a fully fuzzed map of 96 bytes; an odd one means zero to seven
    // edits of the map in force.
    void updateMap(ByteReader& args) {
        ZElectrodeChannelMap record{};
        if (args.byte() % 2 == 0) {
            for (auto* bank : {record.bank1, record.bank2, record.bank3}) {
                for (std::size_t k = 0; k < 32; ++k) {
                    bank[k] = args.byte();
                }
            }
        } else {
            // A few changes to the map in force.
            std::copy_n(map_.begin() + 1, 32, record.bank1);
            std::copy_n(map_.begin() + 33, 32, record.bank2);
            std::copy_n(map_.begin() + 65, 32, record.bank3);
            for (unsigned edits = args.byte() % 8; edits > 0; --edits) {
                // Position 70 selects bank3 entry 6, which is electrode 71.
                const std::size_t position = args.byte() % 96;
                const std::uint8_t channel = args.byte();
                auto* bank = position < 32   ? record.bank1
                             : position < 64 ? record.bank2
                                             : record.bank3;
                bank[position % 32] = channel;
            }
        }
        // This copy is kept to prove the call leaves the caller's record unchanged and to judge it
        // by acceptable().
        const ZElectrodeChannelMap given = record;
        const ZResult result = stimulator_->updateElectrodeChannelMap(&record);
        check(exchanges().empty(), "a map update sends nothing");
        check(std::equal(given.bank1, given.bank1 + 32, record.bank1) &&
                  std::equal(given.bank2, given.bank2 + 32, record.bank2) &&
                  std::equal(given.bank3, given.bank3 + 32, record.bank3),
              "a map update does not write the caller's record");
        if (!acceptable(given)) {
            check(result == ZResult::InvalidElectrode || result == ZResult::DuplicateElectrode,
                  "a bad map is refused");
            return;
        }
        // An accepted map becomes the one every later request is checked against.
        check(result == ZResult::Success, "a good map is accepted");
        std::copy_n(given.bank1, 32, map_.begin() + 1);
        std::copy_n(given.bank2, 32, map_.begin() + 33);
        std::copy_n(given.bank3, 32, map_.begin() + 65);
    }

    // A manual or auto stimulus goes out with the electrode's channel.
    void single(ZResult result, std::uint8_t electrode) {
        // checkCall already judged whether anything went out; only a sent request is checked
        // further.
        checkCall(result);
        const std::vector<Exchange> sent = exchanges();
        if (sent.empty()) {
            return;
        }
        check(electrode >= 1 && electrode <= 96, "only electrodes 1 to 96 reach the device");
        // Payload byte 1 of the request is the channel.
        check(payload(sent[0].request, 1) == map_[electrode], "the electrode's mapped channel");
    }

    void group(ByteReader& args) {
        const std::uint8_t begin = args.byte();
        const std::uint8_t play = args.byte();
        const std::uint16_t times = args.u16();
        const std::uint8_t count = args.byte();
        // Pattern entries past the count also get the marker, so a write to them breaks the
        // unchanged-patterns check.
        ZGroupStimulus record{};
        std::fill(std::begin(record.electrode), std::end(record.electrode), kUnusedEntry);
        std::fill(std::begin(record.pattern), std::end(record.pattern), kUnusedEntry);
        for (std::size_t i = 0; i < std::min<std::size_t>(count, kPairs); ++i) {
            record.electrode[i] = args.byte();
            // Ids 0 to 17 are drawn, so undefined pattern ids and ids above 15 reach the call as
            // well.
            record.pattern[i] = args.byte() % 18;  // mostly ids 0 to 15, defined or not
        }
        const ZGroupStimulus given = record;
        const ZResult result = stimulator_->groupStimulus(begin, play, times, count, &record);
        checkCall(result);

        check(std::equal(given.pattern, given.pattern + kPairs, record.pattern),
              "a group's patterns are never written");
        // A count of 0 or above 16 is treated as using no entry, so every entry must then stay
        // unchanged.
        const std::size_t used = count >= 1 && count <= kPairs ? count : 0;
        for (std::size_t i = 0; i < kPairs; ++i) {
            const std::uint8_t electrode = given.electrode[i];
            if (i >= used) {
                check(record.electrode[i] == electrode, "entries beyond the count stay");
            } else if (record.electrode[i] != electrode) {
                check(electrode <= 96 && record.electrode[i] == map_[electrode],
                      "a rewritten entry holds its electrode's channel");
            }
        }
        const std::vector<Exchange> sent = exchanges();
        if (sent.empty()) {
            return;
        }
        const std::vector<std::uint8_t>& request = sent[0].request;
        // Only the value 1 may go out as a set flag; begin = 7, for example, must go out as 0.
        check(payload(request, 1) == (begin == 1 ? 1 : 0) &&
                  payload(request, 2) == (play == 1 ? 1 : 0),
              "the flags go out as 0 or 1");
        // The delivery count goes out big-endian: 0x0102 as payload bytes 0x01 then 0x02.
        check(payload(request, 3) == (times >> 8) && payload(request, 4) == (times & 0xFF),
              "the count of deliveries goes out as given");
        check(payload(request, 5) == count, "the number of pairs goes out as given");
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t electrode = given.electrode[i];
            check(electrode >= 1 && electrode <= 96, "only electrodes 1 to 96 reach the device");
            check(payload(request, 6 + 2 * i) == map_[electrode] &&
                      record.electrode[i] == map_[electrode],
                  "each electrode goes out as its mapped channel");
            check(payload(request, 7 + 2 * i) == given.pattern[i],
                  "each pattern goes out as given");
        }
    }

    // The step byte modulo 4 picks one of the four sequence markers; each is judged only by
    // checkCall.
    void sequenceStep(std::uint8_t step) {
        switch (step % 4) {
            case 0:
                checkCall(stimulator_->beginningOfSequence());
                break;
            case 1:
                checkCall(stimulator_->beginningOfGroup());
                break;
            case 2:
                checkCall(stimulator_->endOfGroup());
                break;
            default:
                checkCall(stimulator_->endOfSequence());
                break;
        }
    }

    // Destroyed in reverse: the object goes before the bus it reaches the device on.
    sim::VirtualBus bus_;
    // This is the virtual device whose wire log every check reads.
    std::shared_ptr<sim::VirtualStimulator> device_;
    std::unique_ptr<ZStimulator> stimulator_;
    // This is the expected channel of each electrode; it changes only when updateMap sees a map
    // accepted.
    Map map_ = identityMap();
};

}  // namespace
}  // namespace zstim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zstim::fuzz;
    ByteReader input(std::span(data, size));
    // A fresh Bench per input means each input starts from the same device, patterns and identity
    // map.
    Bench bench;
    while (!input.empty()) {
        // Each operation reads its own arguments from the same reader before the next selector.
        const auto operation =
            static_cast<Operation>(input.byte() % static_cast<unsigned>(Operation::Count));
        bench.run(operation, input);
    }
    return 0;
}
