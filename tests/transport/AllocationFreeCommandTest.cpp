// A device command allocates nothing of the library's own: the request, the
// answer and the exchange live on the caller's stack. The HID layer underneath
// (here a virtual stimulator, which logs every report) is not counted.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "transport/CountingNew.h"
#include "transport/UncountedSeam.h"
#include "zstim/ZStimulator.h"
#include "zstim/hid_access.h"
#include "zstim/sim.h"

namespace zstim::test {
namespace {

class AllocationFreeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        device = bus.plug();
        seam = std::make_shared<UncountedAccess>(currentHidAccess());
        installHidAccess(seam);
        std::vector<std::uint32_t> serials;
        ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
        ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
        ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
        ASSERT_EQ(
            stimulator.configureStimulusPattern(Config1, Waveform0, 1, 100, 100, 100, 100, 100, 60),
            ZResult::Success);
    }

    // Runs command with this thread's allocations counted; fails unless it
    // answered `expected` after exactly `exchanges` reports.
    std::uint64_t allocationsOf(const std::function<ZResult()>& command, ZResult expected,
                                int exchanges = 1) {
        const int writesBefore = seam->writes();
        ZResult result = ZResult::NotImplemented;
        std::uint64_t allocations = 0;
        {
            const CountedAllocations counted;
            result = command();
            allocations = counted.count();
        }
        EXPECT_EQ(result, expected);
        EXPECT_EQ(seam->writes() - writesBefore, exchanges);
        return allocations;
    }

    sim::VirtualBus bus;
    std::shared_ptr<sim::VirtualStimulator> device;
    std::shared_ptr<UncountedAccess> seam;
    ZStimulator stimulator;
};

TEST_F(AllocationFreeCommand, TheCounterSeesAnAllocation) {
    const CountedAllocations counted;
    auto made = std::make_unique<int>(1);
    EXPECT_EQ(counted.count(), 1u);
    const UncountedAllocations uncounted;
    made = std::make_unique<int>(2);
    EXPECT_EQ(counted.count(), 1u);
}

TEST_F(AllocationFreeCommand, CommandsAllocateNothing) {
    ZSequenceStatus status{};
    ZDeviceInfo info{};
    ZReadEEpromOutput eeprom{};
    ZOutputMeasurement measured{};
    ZGroupStimulus group{{1, 2}, {1, 1}};
    const struct {
        const char* name;
        std::function<ZResult()> command;
        int exchanges;
    } cases[] = {
        {"stop", [&] { return stimulator.stop(); }, 1},
        {"readSequenceStatus", [&] { return stimulator.readSequenceStatus(&status); }, 1},
        {"manualStimulus", [&] { return stimulator.manualStimulus(1, Config1); }, 1},
        {"groupStimulus", [&] { return stimulator.groupStimulus(1, 1, 1, 2, &group); }, 1},
        {"readDeviceInfo", [&] { return stimulator.readDeviceInfo(&info); }, 1},
        {"measureOutputVoltage", [&] { return stimulator.measureOutputVoltage(&measured, 0, 1); },
         1},
        {"ReadEeprom", [&] { return stimulator.ReadEeprom(&eeprom); }, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allocationsOf(c.command, ZResult::Success, c.exchanges), 0u) << c.name;
    }
}

// Failed exchanges and the wait for a stray answer that follows them run on the
// stack too, and so does a command to an unplugged device.
TEST_F(AllocationFreeCommand, FailuresAllocateNothing) {
    sim::Fault wrongEcho;
    wrongEcho.kind = sim::FaultKind::WrongEcho;
    wrongEcho.value = 0x55;
    device->injectFault(wrongEcho);
    EXPECT_EQ(allocationsOf([&] { return stimulator.stop(); }, ZResult::WrongResponse), 0u);
    EXPECT_EQ(allocationsOf([&] { return stimulator.stop(); }, ZResult::Success), 0u);

    sim::Fault writeFails;
    writeFails.kind = sim::FaultKind::WriteFails;
    device->injectFault(writeFails);
    EXPECT_EQ(allocationsOf([&] { return stimulator.stop(); }, ZResult::WriteFailed), 0u);

    bus.unplug(device);
    EXPECT_EQ(allocationsOf([&] { return stimulator.stop(); }, ZResult::DeviceNotAttached, 0), 0u);
}

}  // namespace
}  // namespace zstim::test
