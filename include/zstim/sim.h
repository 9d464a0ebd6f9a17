#ifndef ZSTIM_SIM_H
#define ZSTIM_SIM_H

// Virtual stimulators: develop, demo and test without hardware.
//
// While a VirtualBus object lives it is the process's HID layer: scanning finds
// the virtual stimulators plugged into it, and every command the library sends
// is answered by the firmware model of the addressed virtual device. Each
// virtual stimulator keeps its own state (identity, limits, EEPROM, patterns,
// modules, sequence player, trigger mode), logs every report on its wire and
// injects faults on request.
//
//     zstim::sim::VirtualBus bus;
//     auto device = bus.plug();            // serial-number string "00001"
//     ZStimulator stimulator;
//     std::vector<std::uint32_t> serials;
//     ZStimulator::scanForDevices(serials);
//     stimulator.setDevice(0);

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zstim_export.h"

namespace zstim::sim {

// Time for the sequence players. A virtual stimulator runs on the real steady
// clock unless its StimulatorSetup hands it a VirtualClock: then its time moves
// only when advance() is called, so tests and scripted demos need not sleep. One
// clock, shared through a shared_ptr (it cannot be copied), may drive any number
// of devices and may be advanced from any thread.
class ZSTIM_API VirtualClock {
public:
    // Time since the clock was made.
    std::chrono::microseconds now() const;
    // Moves time forward. Time never runs back: a negative step is ignored.
    void advance(std::chrono::microseconds step);

private:
    std::atomic<std::int64_t> elapsed_{0};
};

// One current-module position.
struct ModuleSetup {
    std::uint8_t status = 1;  // 0 absent, 1 enabled, 2 disabled
    std::uint16_t firmwareVersion = 0x0103;
    bool faulty = false;  // measures half the expected voltage: fails the self-test
};

// What the hardware declares about itself (the hardware-values command).
struct HardwareSetup {
    std::uint8_t moduleCount = 16;
    std::uint8_t maxVoltageLevel = 15;
    std::uint8_t minVoltageLevel = 7;
    std::uint8_t maxAmplitude = 215;  // device amplitude units
    std::uint32_t maxCharge = 950000;
    std::uint32_t shortestPeriod = 200;    // microseconds (5000 Hz)
    std::uint32_t longestPeriod = 250000;  // microseconds (4 Hz)
    std::uint16_t maxWidth = 65535;
    std::uint16_t maxInterphase = 65535;
};

// The soft safety limits the device holds at power-up.
struct SoftLimitSetup {
    std::uint8_t maxVoltageLevel = 15;
    std::uint8_t maxAmplitude = 215;  // device amplitude units
    std::uint32_t maxCharge = 950000;
    std::uint32_t period = 200;  // microseconds of the frequency limit
};

struct StimulatorSetup {
    // USB serial-number string; std::nullopt plugs a device without one. An
    // empty string is enumerated as an empty string, the way hidraw reports a
    // device without one.
    std::optional<std::wstring> serialString = std::wstring(L"00001");
    // Serial number the device reports about itself; by default the decimal value
    // of serialString. Bits 16 to 23 are the device type (1: amplitude steps of 100).
    std::optional<std::uint32_t> serialNumber;
    std::uint16_t vendorId = 0x04D8;
    std::uint16_t productId = 0x003F;
    std::uint16_t motherboardFirmwareVersion = 0x0502;
    std::uint16_t protocolVersion = 0x0100;
    std::vector<ModuleSetup> modules = std::vector<ModuleSetup>(16);  // up to 16 positions
    HardwareSetup hardware;
    SoftLimitSetup softLimits;
    // Initial EEPROM contents; bytes 243 and 244 are then set from the two fields below.
    std::array<std::uint8_t, 256> eeprom{};
    std::uint8_t safetyDisabledByte = 0;  // EEPROM byte 243: 1 disables the soft limits
    std::uint8_t lockByte = 0;            // EEPROM byte 244: not 0 locks the device
    // The sequence player's clock; null runs it on the real steady clock.
    std::shared_ptr<const VirtualClock> clock;
    // How long the device takes to answer, on the real steady clock whatever
    // `clock` is: each answer becomes readable this long after its request was
    // written. A read waits for it within its time-out (one that polls finds
    // nothing yet), without holding up other devices or other handles.
    std::chrono::microseconds answerLatency{0};
};

enum class FaultKind {
    WriteFails,  // the output report is not accepted (write returns -1)
    ReadFails,   // the read of the answer fails (read returns -1)
    NoAnswer,    // the request is taken, but no answer ever comes
    LateAnswer,  // the answer arrives only after the host's read has given up
    // The answer misses the host's read, which gives up, and arrives later: during
    // the host's next wait for a report, or else just after its next request, ahead
    // of that request's own answer.
    StrayAnswer,
    ShortRead,     // the answer is cut to `value` bytes
    LongRead,      // the answer comes as a 65-byte read
    WrongEcho,     // response byte 0 is `value` instead of the command code
    ForcedStatus,  // response byte 1 is `value`, whatever the firmware decided
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    std::uint8_t value = 0;
    int times = 1;  // matching requests affected; negative: until clearFaults()
    int skip = 0;   // matching requests let through unharmed first
    std::optional<std::uint8_t> command;     // only requests with this request byte 0
    std::optional<std::uint8_t> subCommand;  // and this request byte 1
};

// One report on the virtual wire.
struct WireRecord {
    enum class Direction { Request, Response };
    Direction direction = Direction::Request;
    // Requests: the whole buffer the host wrote, report id first (65 bytes).
    // Responses: the bytes the host's read received.
    std::vector<std::uint8_t> bytes;
};

// Device-side view of a stored stimulus pattern, in device units.
struct PatternState {
    bool defined = false;
    std::uint8_t pulses = 0;
    std::uint8_t waveformType = 0;
    std::uint8_t amplitude1 = 0;
    std::uint8_t amplitude2 = 0;
    std::uint16_t width1 = 0;
    std::uint16_t width2 = 0;
    std::uint16_t gap = 0;
    std::uint16_t interphase = 0;
};

// Group stimulus (20). The device stages a group of (channel, pattern) pairs and
// fires all of them at once, one module per pair. Begin flag 1 (request byte 1)
// drops any staged group and stages the request's pairs; begin flag 0 adds them
// to the staged group. Play flag 1 (byte 2) then delivers the staged group
// `times` times (bytes 3-4) and empties the stage. Flag bytes other than 1 count
// as 0. Each request checks the whole group it would stage or deliver, and is
// refused whole, the stage left as it was, for: a locked device (31); a count
// outside 1..16 or a staged group growing beyond 16 pairs (6); more pairs than
// enabled modules (17); a channel above 96 (4); a pattern above 15 (5) or not
// defined (21); a channel other than 0 named twice in the group (19); play flag
// 1 with `times` 0 (0: a delivery count must be given).
//
// The sequence player.
//
// Programming: begin sequence (3) opens a new sequence and drops the stored one,
// ending any playback; auto stimulus (4), wait (5), begin group (6) and end
// group (7) add steps; end sequence (8) stores it. A group holds at most one
// auto stimulus per enabled module and names each channel other than 0 once.
//
// Timing: an auto stimulus lasts its pattern's pulses x period (the two widths,
// the interphase and the gap). A wait lasts `duration` milliseconds. The steps of
// a group start together and the group ends with its longest member, a wait in
// it included. The player takes the timing from the patterns as they are when
// play starts.
//
// Playback: play (9) with `times` from 1 to 65535 plays the sequence that many
// times over and then returns to Ready. Play refuses, with its status and nothing
// started: a locked device (31), no stored sequence or a playback under way (2),
// `times` 0 (0: a play count must be given; the device never repeats without
// end), a step whose pattern is no longer defined (21), a group larger than the
// modules now enabled (17). Pause (11) freezes a playback at its position; play
// resumes it from there with its original count (the new `times` is ignored).
// Stop (10) ends a playback (and marks a stored sequence Stopped); play then
// starts again from the beginning. A locked device refuses play and pause but
// not stop. Time passes only while Playing.
enum class PlayerState : std::uint8_t {
    Empty = 0,        // no sequence stored
    Programming = 1,  // between begin and end of sequence
    Ready = 2,        // a sequence is stored and ready to play, also once it has played out
    Playing = 3,
    Paused = 4,
    Stopped = 5,
};

// Where the sequence player is. repetition and step describe the playback under
// way (Playing or Paused) and are 0 otherwise.
struct PlayerProgress {
    std::uint16_t repetition = 0;  // 0-based repetition under way
    std::size_t step = 0;          // index into sequence() of the step or group under way
    std::uint64_t stimuli = 0;     // auto stimuli the player has started since power-up
};

class ZSTIM_API VirtualStimulator {
public:
    class Impl;
    explicit VirtualStimulator(std::shared_ptr<Impl> impl);
    ~VirtualStimulator();
    VirtualStimulator(const VirtualStimulator&) = delete;
    VirtualStimulator& operator=(const VirtualStimulator&) = delete;

    std::optional<std::wstring> serialString() const;
    std::string path() const;
    bool plugged() const;

    // The wire log, oldest first.
    std::vector<WireRecord> log() const;
    std::vector<std::vector<std::uint8_t>> requests() const;  // request buffers only
    void clearLog();

    void injectFault(const Fault& fault);
    void clearFaults();

    // Device-side state, for tests and for users who want to look inside.
    std::array<std::uint8_t, 256> eeprom() const;
    PatternState pattern(std::uint8_t id) const;  // 0 to 15
    std::uint8_t moduleStatus(std::uint8_t index) const;
    std::uint8_t outputVoltageLevel() const;
    PlayerState playerState() const;
    PlayerProgress playerProgress() const;
    std::vector<std::vector<std::uint8_t>> sequence() const;  // stored sequence steps as requests
    std::uint8_t triggerMode() const;                         // 0 when off
    // Immediate stimuli delivered: one per manual stimulus, one per delivery of a
    // group (all its pairs fire at once). The player counts in playerProgress().
    std::uint32_t stimulationCount() const;

private:
    std::shared_ptr<Impl> impl_;
};

// While a VirtualBus lives it replaces the process's HID layer. One bus at a time:
// constructing a second one while the first lives throws std::logic_error.
class ZSTIM_API VirtualBus {
public:
    VirtualBus();
    ~VirtualBus();
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

    // Plugging, unplugging and replugging reach the library's hot-plug monitor as
    // the system's arrival and removal events would. Each returns once the
    // monitor (if one runs) has handled its event, so the next call sees the
    // library up to date; called from a callback on the monitor's own thread it
    // returns without waiting.
    //
    // Plugs a new virtual stimulator in at the end of the enumeration order.
    std::shared_ptr<VirtualStimulator> plug(const StimulatorSetup& setup = {});
    // Pulls it out: it leaves the enumeration and its open handles fail from now on.
    void unplug(const std::shared_ptr<VirtualStimulator>& device);
    // Puts it back at its old place in the enumeration, with the state it had.
    void replug(const std::shared_ptr<VirtualStimulator>& device);
    // The plugged-in devices in enumeration order.
    std::vector<std::shared_ptr<VirtualStimulator>> devices() const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace zstim::sim

#endif
