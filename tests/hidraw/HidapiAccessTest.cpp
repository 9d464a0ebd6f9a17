// The hidapi access when memory runs out while it copies out what hidapi handed
// it: the enumeration list is freed and an opened handle is closed all the same.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hidraw/FailingAllocation.h"
#include "hidraw/HidapiHandouts.h"
#include "hidraw/MockedHidraw.h"
#include "zstim/hid_access.h"

namespace zstim::test {
namespace {

constexpr std::uint16_t kStimulatorVendor = 0x04D8;
constexpr std::uint16_t kStimulatorProduct = 0x003F;
// More allocations than either call makes: the loops below end well before.
constexpr int kAllocationBound = 100;

class HidapiOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MockedHidraw::active()) << "run this binary under umockdev-wrapper";
        const auto silent = [](const Packet& /*written*/) { return std::vector<Packet>{}; };
        bed.addDevice({kStimulatorVendor, kStimulatorProduct, "00123", silent});
        bed.addDevice({kStimulatorVendor, kStimulatorProduct, "00456", silent});
    }

    MockedHidraw bed;
    std::shared_ptr<HidAccess> access = currentHidAccess();
};

// Each allocation of the copy fails in turn, until the call gets through.
TEST_F(HidapiOutOfMemory, EnumerationFreesTheListWhenCopyingThrows) {
    int allowed = 0;
    for (;; ++allowed) {
        ASSERT_LT(allowed, kAllocationBound);
        const HidapiHandouts before = hidapiHandouts();
        std::vector<HidDeviceEntry> entries;
        const bool threw = throwsBadAlloc(
            allowed, [&] { entries = access->enumerate(kStimulatorVendor, kStimulatorProduct); });
        const HidapiHandouts after = hidapiHandouts();
        EXPECT_EQ(after.listsMade - before.listsMade, 1) << allowed;
        EXPECT_EQ(after.listsFreed - before.listsFreed, 1) << allowed;
        if (!threw) {
            EXPECT_EQ(entries.size(), 2u);
            break;
        }
    }
    EXPECT_GT(allowed, 0) << "no allocation ever failed";
}

TEST_F(HidapiOutOfMemory, OpenClosesTheHandleWhenWrappingItThrows) {
    const auto entries = access->enumerate(kStimulatorVendor, kStimulatorProduct);
    ASSERT_FALSE(entries.empty());
    const std::string path = entries.front().path;
    int allowed = 0;
    for (;; ++allowed) {
        ASSERT_LT(allowed, kAllocationBound);
        const HidapiHandouts before = hidapiHandouts();
        std::unique_ptr<HidDevice> device;
        const bool threw = throwsBadAlloc(allowed, [&] { device = access->open(path); });
        if (!threw) {
            ASSERT_NE(device, nullptr);
            device.reset();
        }
        const HidapiHandouts after = hidapiHandouts();
        EXPECT_EQ(after.handlesOpened - before.handlesOpened, 1) << allowed;
        EXPECT_EQ(after.handlesClosed - before.handlesClosed, 1) << allowed;
        if (!threw) {
            break;
        }
    }
    EXPECT_GT(allowed, 0) << "no allocation ever failed";
}

}  // namespace
}  // namespace zstim::test
