#pragma once

// A mocked kernel for hidapi's hidraw backend. Each mocked device is a "hid"
// sysfs entry (HID_ID, HID_UNIQ, report descriptor) with a "hidraw" child and
// its /dev node; reads, writes and ioctls on the node reach an in-process
// device model. Needs umockdev's preload library in the process
// (umockdev-wrapper); without it nothing is mocked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zstim::test {

using Packet = std::vector<std::uint8_t>;

// Plays a device: given one output report as written (report id first), the
// input reports it answers with, in order; none for a device that stays silent.
// Runs on the mocking library's worker thread and must not block.
using DeviceModel = std::function<std::vector<Packet>(const Packet& written)>;

struct MockedDeviceSetup {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;  // the hid device's HID_UNIQ; empty for a device without one
    DeviceModel model;
    bool refuseDescriptorSize = false;  // fails the ioctl that every open starts with
};

class MockedHidDevice;

class MockedHidraw {
public:
    MockedHidraw();
    ~MockedHidraw();
    MockedHidraw(const MockedHidraw&) = delete;
    MockedHidraw& operator=(const MockedHidraw&) = delete;

    // True when the process runs with the mocking library preloaded.
    static bool active();

    // Adds one device with its hidraw node; returns its number, from 0.
    std::size_t addDevice(MockedDeviceSetup setup);

    // Unplugs device `number` as the kernel does: its open handles fail from now
    // on (a waiting read too), "remove" events go out, and it leaves sysfs and /dev.
    void removeDevice(std::size_t number);

    // Every output report written to device `number` so far, in order.
    std::vector<Packet> writes(std::size_t number) const;

private:
    struct Testbed;
    std::unique_ptr<Testbed> testbed_;
    std::vector<std::unique_ptr<MockedHidDevice>> devices_;
};

}  // namespace zstim::test
