/*
 * Forwards every call on a virtual stimulator to its shared Impl, so test code can read its
 * identity and wire log, and can set or clear faults. Each firmware query runs as a lambda through
 * inspect, which holds the device's lock. The value it returns is therefore taken in one piece,
 * even while handles write and read on other threads.
 */
#include <utility>

#include "VirtualStimulatorImpl.h"
#include "zstim/sim.h"

namespace zstim::sim {

VirtualStimulator::VirtualStimulator(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

VirtualStimulator::~VirtualStimulator() = default;

std::optional<std::wstring> VirtualStimulator::serialString() const {
    return impl_->serialString();
}

std::string VirtualStimulator::path() const { return impl_->path(); }

bool VirtualStimulator::plugged() const { return impl_->plugged(); }

std::vector<WireRecord> VirtualStimulator::log() const { return impl_->log(); }

std::vector<std::vector<std::uint8_t>> VirtualStimulator::requests() const {
    std::vector<std::vector<std::uint8_t>> buffers;
    // log() returns a copy, so moving the bytes out of each record leaves the device's own log
    // untouched. Responses are skipped, so the requests come back in wire order, each still
    // starting with its report id byte.
    for (WireRecord& record : impl_->log()) {
        if (record.direction == WireRecord::Direction::Request) {
            buffers.push_back(std::move(record.bytes));
        }
    }
    return buffers;
}

void VirtualStimulator::clearLog() { impl_->clearLog(); }

void VirtualStimulator::injectFault(const Fault& fault) { impl_->injectFault(fault); }

void VirtualStimulator::clearFaults() { impl_->clearFaults(); }

std::array<std::uint8_t, 256> VirtualStimulator::eeprom() const {
    return impl_->inspect([](const Firmware& f) { return f.eeprom().bytes(); });
}

PatternState VirtualStimulator::pattern(std::uint8_t id) const {
    return impl_->inspect([id](const Firmware& f) {
        // An id at or past kPatternCount yields a default PatternState instead of being looked up
        // in patterns().
        return id < kPatternCount ? f.patterns().at(id) : PatternState{};
    });
}

std::uint8_t VirtualStimulator::moduleStatus(std::uint8_t index) const {
    return impl_->inspect([index](const Firmware& f) { return f.moduleStatus(index); });
}

std::uint8_t VirtualStimulator::outputVoltageLevel() const {
    return impl_->inspect([](const Firmware& f) { return f.outputLevel(); });
}

PlayerState VirtualStimulator::playerState() const {
    return impl_->inspect([](const Firmware& f) { return f.playerState(); });
}

PlayerProgress VirtualStimulator::playerProgress() const {
    return impl_->inspect([](const Firmware& f) { return f.playerProgress(); });
}

std::vector<std::vector<std::uint8_t>> VirtualStimulator::sequence() const {
    return impl_->inspect([](const Firmware& f) {
        std::vector<std::vector<std::uint8_t>> steps;
        // Each step is copied into its own vector, so the result stays valid after inspect
        // releases the lock.
        for (const Payload& step : f.player().steps()) {
            steps.emplace_back(step.begin(), step.end());
        }
        return steps;
    });
}

std::uint8_t VirtualStimulator::triggerMode() const {
    return impl_->inspect([](const Firmware& f) { return f.triggerMode(); });
}

std::uint32_t VirtualStimulator::stimulationCount() const {
    return impl_->inspect([](const Firmware& f) { return f.stimulationCount(); });
}

}  // namespace zstim::sim
