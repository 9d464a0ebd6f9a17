#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "AnswerChannel.h"
#include "VirtualStimulatorImpl.h"
#include "zstim/hid_access.h"

namespace zstim::sim {

// An open handle on a virtual stimulator. It shares ownership of the device, so
// it stays safe to call after the bus or the device's owner let go; once the
// device is unplugged it fails like a handle on a vanished hidraw node.
class VirtualHidDevice final : public HidDevice {
public:
    VirtualHidDevice(std::shared_ptr<VirtualStimulator::Impl> device,
                     std::shared_ptr<AnswerChannel> channel);
    ~VirtualHidDevice() override;
    VirtualHidDevice(const VirtualHidDevice&) = delete;
    VirtualHidDevice& operator=(const VirtualHidDevice&) = delete;

    int write(const std::uint8_t* data, std::size_t length) override;
    int read(std::uint8_t* data, std::size_t length, int timeoutMs) override;

private:
    std::shared_ptr<VirtualStimulator::Impl> device_;
    std::shared_ptr<AnswerChannel> channel_;
};

}  // namespace zstim::sim
