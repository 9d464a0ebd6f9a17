/*
 * Each handle forwards writes and reads to a shared virtual device through its own answer channel.
 */
#include "VirtualHidDevice.h"

#include <utility>

namespace zstim::sim {

VirtualHidDevice::VirtualHidDevice(std::shared_ptr<VirtualStimulator::Impl> device,
                                   std::shared_ptr<AnswerChannel> channel)
    : device_(std::move(device)), channel_(std::move(channel)) {}

// Removing the channel from the device stops answers from being queued for a handle that no longer
// exists.
VirtualHidDevice::~VirtualHidDevice() { device_->closeChannel(channel_); }

int VirtualHidDevice::write(const std::uint8_t* data, std::size_t length) {
    return device_->write(*channel_, data, length);
}

int VirtualHidDevice::read(std::uint8_t* data, std::size_t length, int timeoutMs) {
    return device_->read(*channel_, data, length, timeoutMs);
}

}  // namespace zstim::sim
