// Sequence programming: the group rule the object enforces itself, and the
// player state as readSequenceStatus reports it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "control/ControlBench.h"
#include "support/ForwardingAccess.h"
#include "zstim/hid_access.h"

namespace zstim::test {
namespace {

// Tests the group rule a ZStimulator enforces on its own while a sequence is programmed, and how
// readSequenceStatus stores the player byte. The SequenceGroups fixture connects a virtual device
// with a chosen number of enabled modules. Its step helper reports both the autoStimulus result
// and whether any request reached the device, so a refusal made by the object is told apart from
// one the device answered. PlayerByteOverride sits between the object and the HID transport and
// rewrites byte 2 of every answer whose first byte is 18. SequenceStatus uses it to feed player
// states the virtual device never reports.
class SequenceGroups : public ControlBench {
protected:
    // Connects to a device with `enabled` modules on, pattern 1 stored and a
    // sequence open.
    std::shared_ptr<sim::VirtualStimulator> programming(std::size_t enabled) {
        auto device = plugAndConnect(withEnabledModules(enabled));
        definePattern(ZConfig::Config1);
        EXPECT_EQ(stimulator.beginningOfSequence(), ZResult::Success);
        // Empties the request log so it holds only traffic from the test's own calls.
        device->clearLog();
        return device;
    }

    // The result of autoStimulus, and whether it reached the wire.
    std::pair<ZResult, bool> step(sim::VirtualStimulator& device, std::uint8_t electrode,
                                  ZConfig configId = ZConfig::Config1) {
        const std::size_t before = device.requests().size();
        const ZResult result = stimulator.autoStimulus(electrode, configId);
        // A longer request log means the call sent at least one request; a refusal made before
        // sending leaves the size unchanged.
        return {result, device.requests().size() > before};
    }

    const std::pair<ZResult, bool> sent{ZResult::Success, true};
    // A step the object refuses by itself: the code is TooFewEnabledModules and nothing is sent.
    const std::pair<ZResult, bool> groupFull{ZResult::TooFewEnabledModules, false};
};

TEST_F(SequenceGroups, GroupTakesAtMostEnabledModuleCountSteps) {
    auto device = programming(2);
    EXPECT_EQ(step(*device, 5), sent);  // outside a group there is no bound
    EXPECT_EQ(step(*device, 6), sent);
    EXPECT_EQ(step(*device, 7), sent);
    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);
    // A group stimulus neither counts towards nor is bounded by the open group.
    ZGroupStimulus group = makeGroup({5, 6}, {1, 1});
    EXPECT_EQ(stimulator.groupStimulus(0, 0, 0, 2, &group), ZResult::Success);
    EXPECT_EQ(step(*device, 5), sent);
    EXPECT_EQ(stimulator.wait(10), ZResult::Success);  // neither counted nor refused
    EXPECT_EQ(step(*device, 6), sent);
    // With 2 enabled modules, steps 5 and 6 fill the group, so this third step is refused.
    EXPECT_EQ(step(*device, 7), groupFull);
    // The argument checks come before the group rule, the unmapped electrode after it.
    EXPECT_EQ(step(*device, 0), std::make_pair(ZResult::InvalidElectrode, false));
    EXPECT_EQ(step(*device, 5, static_cast<ZConfig>(16)),
              std::make_pair(ZResult::InvalidConfiguration, false));
    EXPECT_EQ(step(*device, 98), groupFull);
    EXPECT_EQ(stimulator.wait(10), ZResult::Success);
    ASSERT_EQ(stimulator.endOfGroup(), ZResult::Success);
    // Once the group is closed, steps are unbounded again.
    EXPECT_EQ(step(*device, 7), sent);
}

TEST_F(SequenceGroups, NoEnabledModuleRefusesTheFirstStepOfAGroup) {
    auto device = programming(0);
    EXPECT_EQ(step(*device, 5), sent);
    // The injected fault makes the device refuse the next beginningOfGroup with status 2.
    device->injectFault(forcedStatus(6, 2));
    EXPECT_EQ(stimulator.beginningOfGroup(), ZResult::DeviceStatus2);
    EXPECT_EQ(step(*device, 5), sent);  // the refused group never opened
    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);
    // With zero enabled modules, even the first step of an open group is refused.
    EXPECT_EQ(step(*device, 5), groupFull);
}

TEST_F(SequenceGroups, OnlyAcceptedCommandsMoveTheGroup) {
    auto device = programming(2);
    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);
    device->injectFault(forcedStatus(4, 4));
    // The request reaches the wire, but the device refuses it, so the group count stays at zero
    // and two more steps fit.
    EXPECT_EQ(step(*device, 5), std::make_pair(ZResult::InvalidElectrode, true));  // not counted
    EXPECT_EQ(step(*device, 5), sent);
    EXPECT_EQ(step(*device, 6), sent);
    EXPECT_EQ(step(*device, 7), groupFull);

    device->injectFault(forcedStatus(7, 2));
    EXPECT_EQ(stimulator.endOfGroup(), ZResult::DeviceStatus2);
    EXPECT_EQ(step(*device, 7), groupFull);  // still open

    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);  // starts the count again
    EXPECT_EQ(step(*device, 5), sent);
    EXPECT_EQ(step(*device, 6), sent);
    EXPECT_EQ(step(*device, 7), groupFull);
}

TEST_F(SequenceGroups, EnabledModulesAreCountedAtEveryStep) {
    auto device = programming(2);
    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);
    EXPECT_EQ(step(*device, 5), sent);
    // Disabling module 2 leaves one enabled module, and the one step already taken fills the
    // group.
    ASSERT_EQ(stimulator.disableModule(2), ZResult::Success);
    EXPECT_EQ(step(*device, 6), groupFull);
    ASSERT_EQ(stimulator.enableModule(2), ZResult::Success);
    // Three enabled modules: step 5 and the two steps below reach 3, and the fourth step is
    // refused.
    ASSERT_EQ(stimulator.enableModule(3), ZResult::Success);
    EXPECT_EQ(step(*device, 6), sent);
    EXPECT_EQ(step(*device, 7), sent);
    EXPECT_EQ(step(*device, 8), groupFull);
}

TEST_F(SequenceGroups, GroupOutlivesItsSequenceButNotTheConnection) {
    auto device = programming(1);
    ASSERT_EQ(stimulator.beginningOfGroup(), ZResult::Success);
    EXPECT_EQ(step(*device, 5), sent);
    ASSERT_EQ(stimulator.endOfSequence(), ZResult::Success);
    ASSERT_EQ(stimulator.beginningOfSequence(), ZResult::Success);
    // The count survived endOfSequence and beginningOfSequence, so with one enabled module the
    // group is already full.
    EXPECT_EQ(step(*device, 6), groupFull);

    ASSERT_EQ(stimulator.disconnect(), ZResult::Success);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    ASSERT_EQ(stimulator.beginningOfSequence(), ZResult::Success);
    // After reconnecting, no group is open, so neither step is bounded.
    EXPECT_EQ(step(*device, 6), sent);
    EXPECT_EQ(step(*device, 7), sent);
}

// Puts `value` into byte 2 of every sequence-status answer, so the object can
// be shown player states the virtual device never reports.
class PlayerByteOverride : public ForwardingAccess {
public:
    // The byte is shared, so the test can change it after connecting and each later answer picks
    // up the new value.
    PlayerByteOverride(std::shared_ptr<HidAccess> inner, std::shared_ptr<std::uint8_t> value)
        : ForwardingAccess(std::move(inner)), value_(std::move(value)) {}

protected:
    std::unique_ptr<HidDevice> wrap(std::unique_ptr<HidDevice> device) override {
        // Every device the inner access opens is wrapped, so reads on the connection pass through
        // Device::read.
        return std::make_unique<Device>(std::move(device), value_);
    }

private:
    class Device : public HidDevice {
    public:
        Device(std::unique_ptr<HidDevice> inner, std::shared_ptr<std::uint8_t> value)
            : inner_(std::move(inner)), value_(std::move(value)) {}
        int write(const std::uint8_t* data, std::size_t length) override {
            return inner_->write(data, length);
        }
        int read(std::uint8_t* data, std::size_t length, int timeoutMs) override {
            const int received = inner_->read(data, length, timeoutMs);
            // Only answers of at least three bytes that start with 18 are altered; all other
            // answers pass unchanged.
            if (received >= 3 && data[0] == 18) {
                data[2] = *value_;
            }
            return received;
        }

    private:
        std::unique_ptr<HidDevice> inner_;
        std::shared_ptr<std::uint8_t> value_;
    };

    std::shared_ptr<std::uint8_t> value_;
};

class SequenceStatus : public ControlBench {};

TEST_F(SequenceStatus, PlayerStateIsLimitedToFive) {
    plugAndSelect();
    auto playerByte = std::make_shared<std::uint8_t>(0);
    // Installed before connect, so the connection opens its device through the override.
    installHidAccess(std::make_shared<PlayerByteOverride>(currentHidAccess(), playerByte));
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    const struct {
        std::uint8_t received;
        std::uint8_t stored;
    } cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 5}, {7, 5}, {255, 5}};
    for (const auto& c : cases) {
        *playerByte = c.received;
        ZSequenceStatus status{};
        // Preset to 77, so a field the call never wrote would fail the comparison.
        status.status = 77;
        EXPECT_EQ(stimulator.readSequenceStatus(&status), ZResult::Success);
        EXPECT_EQ(status.status, c.stored) << int{c.received};
    }
}

TEST_F(SequenceStatus, RefusalLeavesTheRecord) {
    auto device = plugAndConnect();
    EXPECT_EQ(stimulator.readSequenceStatus(nullptr), ZResult::NullPointer);
    // A null record is refused before any request is sent.
    EXPECT_TRUE(device->requests().empty());
    ASSERT_EQ(stimulator.beginningOfSequence(), ZResult::Success);
    ZSequenceStatus status{};
    ASSERT_EQ(stimulator.readSequenceStatus(&status), ZResult::Success);
    EXPECT_EQ(status.status, static_cast<std::uint8_t>(sim::PlayerState::Programming));

    status.status = 77;
    device->injectFault(forcedStatus(18, 2));
    EXPECT_EQ(stimulator.readSequenceStatus(&status), ZResult::DeviceStatus2);
    // When the device refuses the read, the caller's record keeps the 77 set above.
    EXPECT_EQ(status.status, 77);
}

}  // namespace
}  // namespace zstim::test
