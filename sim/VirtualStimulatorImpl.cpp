#include "VirtualStimulatorImpl.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace zstim::sim {

namespace {

// A read hands over what fits into the caller's buffer.
int copyOut(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::size_t length) {
    const std::size_t count = std::min(bytes.size(), length);
    std::copy_n(bytes.begin(), count, data);
    return static_cast<int>(count);
}

}  // namespace

VirtualStimulator::Impl::Impl(const StimulatorSetup& setup, std::string path)
    : serialString_(setup.serialString),
      path_(std::move(path)),
      vendorId_(setup.vendorId),
      productId_(setup.productId),
      answerLatency_(std::max(setup.answerLatency, std::chrono::microseconds(0))),
      firmware_(setup) {}

bool VirtualStimulator::Impl::plugged() const {
    const std::lock_guard guard(lock_);
    return plugged_;
}

void VirtualStimulator::Impl::unplug() {
    const std::lock_guard guard(lock_);
    plugged_ = false;
    inFlight_.clear();  // answers on their way never arrive
    for (const auto& channel : channels_) {
        channel->dead = true;
    }
    channels_.clear();
    answered_.notify_all();
}

void VirtualStimulator::Impl::replug() {
    const std::lock_guard guard(lock_);
    plugged_ = true;
}

std::shared_ptr<AnswerChannel> VirtualStimulator::Impl::openChannel() {
    const std::lock_guard guard(lock_);
    if (!plugged_) {
        return nullptr;
    }
    channels_.push_back(std::make_shared<AnswerChannel>());
    return channels_.back();
}

void VirtualStimulator::Impl::closeChannel(const std::shared_ptr<AnswerChannel>& channel) {
    const std::lock_guard guard(lock_);
    std::erase(channels_, channel);
}

int VirtualStimulator::Impl::write(AnswerChannel& channel, const std::uint8_t* data,
                                   std::size_t length) {
    const std::lock_guard guard(lock_);
    // Byte 0 is the report id. The device declares no numbered reports, so a
    // report with any id but 0 is refused and never reaches the firmware.
    if (channel.dead || data == nullptr || length == 0 || data[0] != 0) {
        return -1;
    }
    // The firmware sees the payload behind the report id.
    Payload request{};
    std::copy_n(data + 1, std::min(length - 1, request.size()), request.begin());

    const FaultEffects effects = faults_.take(request);
    if (effects.writeFails) {
        return -1;  // the report never reached the wire
    }
    log_.push_back({WireRecord::Direction::Request, {data, data + length}});
    // An answer that missed its read arrives now, ahead of this request's own.
    if (channel.strayMissed) {
        landStrayAnswers(channel);
    }
    Payload response;
    if (effects.status && *effects.status != status::Success) {
        // A forced refusal leaves the device as it was: the request runs on a copy.
        Firmware scratch = firmware_;
        response = scratch.handle(request);
        response[1] = *effects.status;
    } else {
        response = firmware_.handle(request);
        response[1] = effects.status.value_or(response[1]);
    }
    if (effects.echo) {
        response[0] = *effects.echo;
    }
    if (!effects.noAnswer) {
        if (answerLatency_.count() > 0) {
            inFlight_.push_back({Clock::now() + answerLatency_, response, effects});
        } else {
            deliver(response, effects);
        }
    }
    return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

void VirtualStimulator::Impl::deliver(const Payload& response, const FaultEffects& effects) {
    AnswerChannel::InputReport report{{response.begin(), response.end()}, effects.readFails};
    if (effects.longRead) {
        report.bytes.push_back(0);  // one byte more than any input report may carry
    }
    if (effects.cutTo) {
        report.bytes.resize(std::min(*effects.cutTo, report.bytes.size()));
    }
    for (const auto& channel : channels_) {
        if (effects.strayAnswer) {
            channel->straying.push_back(report);
            channel->strayMissed = false;
        } else {
            (effects.lateAnswer ? channel->held : channel->queued).push_back(report);
        }
    }
    answered_.notify_all();
}

void VirtualStimulator::Impl::landDueAnswers() {
    if (inFlight_.empty()) {
        return;  // the common case: no latency, nothing on its way
    }
    const Clock::time_point now = Clock::now();
    while (!inFlight_.empty() && inFlight_.front().due <= now) {
        deliver(inFlight_.front().response, inFlight_.front().effects);
        inFlight_.pop_front();
    }
}

template <typename Done>
bool VirtualStimulator::Impl::waitLanding(std::unique_lock<std::mutex>& guard,
                                          Clock::time_point deadline, Done done) {
    for (;;) {
        landDueAnswers();
        if (done()) {
            return true;
        }
        Clock::time_point until = deadline;
        if (!inFlight_.empty()) {
            until = std::min(until, inFlight_.front().due);
        }
        if (until == Clock::time_point::max()) {
            answered_.wait(guard);  // nothing on its way and no time limit
        } else if (answered_.wait_until(guard, until) == std::cv_status::timeout &&
                   until == deadline) {
            landDueAnswers();
            return done();
        }
    }
}

int VirtualStimulator::Impl::read(AnswerChannel& channel, std::uint8_t* data, std::size_t length,
                                  int timeoutMs) {
    std::unique_lock guard(lock_);
    if (data == nullptr) {
        return -1;
    }
    landDueAnswers();
    const auto arrived = [&channel] { return channel.dead || !channel.queued.empty(); };
    const auto releaseHeld = [&channel] {
        channel.queued.push_back(std::move(channel.held.front()));
        channel.held.pop_front();
    };
    if (!channel.straying.empty() && timeoutMs != 0) {
        if (!channel.strayMissed) {
            channel.strayMissed = true;  // this read gives up before the answer comes
            return 0;
        }
        landStrayAnswers(channel);  // it arrives while this read waits
    }
    if (!arrived() && timeoutMs < 0) {
        // A host that waits without limit sees a late answer arrive.
        waitLanding(guard, Clock::time_point::max(),
                    [&] { return arrived() || !channel.held.empty(); });
        if (!arrived()) {
            releaseHeld();
        }
    } else if (!arrived() && timeoutMs > 0) {
        waitLanding(guard, Clock::now() + std::chrono::milliseconds(timeoutMs),
                    [&] { return arrived() || !channel.held.empty(); });
        if (!arrived() && !channel.held.empty()) {
            // The late answer lands just after this read has given up, and stays
            // queued as a stale report for whoever reads next.
            releaseHeld();
            return 0;
        }
    }
    if (channel.dead) {
        return -1;
    }
    if (channel.queued.empty()) {
        return 0;
    }
    const AnswerChannel::InputReport report = std::move(channel.queued.front());
    channel.queued.pop_front();
    if (report.readFails) {
        return -1;
    }
    const int received = copyOut(report.bytes, data, length);
    if (received > 0) {
        log_.push_back({WireRecord::Direction::Response,
                        {report.bytes.begin(), report.bytes.begin() + received}});
    }
    return received;
}

void VirtualStimulator::Impl::landStrayAnswers(AnswerChannel& channel) {
    for (auto& report : channel.straying) {
        channel.queued.push_back(std::move(report));
    }
    channel.straying.clear();
    channel.strayMissed = false;
}

std::vector<WireRecord> VirtualStimulator::Impl::log() const {
    const std::lock_guard guard(lock_);
    return log_;
}

void VirtualStimulator::Impl::clearLog() {
    const std::lock_guard guard(lock_);
    log_.clear();
}

void VirtualStimulator::Impl::injectFault(const Fault& fault) {
    const std::lock_guard guard(lock_);
    faults_.add(fault);
}

void VirtualStimulator::Impl::clearFaults() {
    const std::lock_guard guard(lock_);
    faults_.clear();
}

}  // namespace zstim::sim
