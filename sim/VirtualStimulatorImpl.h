#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AnswerChannel.h"
#include "FaultPlan.h"
#include "Firmware.h"
#include "zstim/sim.h"

namespace zstim::sim {

// One virtual stimulator on the wire: its firmware, the handles open on it, the
// faults waiting to strike and the log of every report. Everything behind one
// lock, so handles, the bus and inspecting callers may use it from any thread.
class VirtualStimulator::Impl {
public:
    Impl(const StimulatorSetup& setup, std::string path);

    // USB identity; fixed for the device's life.
    const std::optional<std::wstring>& serialString() const { return serialString_; }
    const std::string& path() const { return path_; }
    std::uint16_t vendorId() const { return vendorId_; }
    std::uint16_t productId() const { return productId_; }

    bool plugged() const;
    // Pulling the plug kills every open handle and wakes their blocked reads.
    void unplug();
    void replug();

    // A new handle's channel, or null while unplugged.
    std::shared_ptr<AnswerChannel> openChannel();
    void closeChannel(const std::shared_ptr<AnswerChannel>& channel);
    // HID output and input reports through one handle, with hidapi's results.
    int write(AnswerChannel& channel, const std::uint8_t* data, std::size_t length);
    int read(AnswerChannel& channel, std::uint8_t* data, std::size_t length, int timeoutMs);

    std::vector<WireRecord> log() const;
    void clearLog();
    void injectFault(const Fault& fault);
    void clearFaults();

    // Runs look on the firmware under the device's lock.
    template <typename Look>
    auto inspect(Look look) const {
        const std::lock_guard guard(lock_);
        return look(firmware_);
    }

private:
    using Clock = std::chrono::steady_clock;
    // An answer still on its way: it reaches the handles at `due`.
    struct InFlight {
        Clock::time_point due;
        Payload response{};
        FaultEffects effects;
    };

    void deliver(const Payload& response, const FaultEffects& effects);
    // Delivers the answers whose time has come. Under lock_.
    void landDueAnswers();
    // Waits until done() holds or the deadline passes (none: Clock::time_point::max()),
    // landing answers as they fall due. Returns done().
    template <typename Done>
    bool waitLanding(std::unique_lock<std::mutex>& guard, Clock::time_point deadline, Done done);
    // Moves a channel's stray answers into its queue. Under lock_.
    static void landStrayAnswers(AnswerChannel& channel);

    const std::optional<std::wstring> serialString_;
    const std::string path_;
    const std::uint16_t vendorId_;
    const std::uint16_t productId_;
    const std::chrono::microseconds answerLatency_;

    mutable std::mutex lock_;
    std::condition_variable answered_;  // a report was queued or the device went away
    bool plugged_ = true;
    std::deque<InFlight> inFlight_;  // in request order, so in order of `due`
    Firmware firmware_;
    FaultPlan faults_;
    std::vector<WireRecord> log_;
    std::vector<std::shared_ptr<AnswerChannel>> channels_;
};

}  // namespace zstim::sim
