// The HID layer stays initialised while any interface uses it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "transport/USBInterface.h"
#include "zstim/hid_access.h"

namespace zstim {
namespace {

// Stands in for the HID layer and only counts how often it is brought up and torn down; enumerate
// finds nothing and open returns null, so no device is ever reached. Setting failInit makes the
// next init report failure.
class CountingAccess final : public HidAccess {
public:
    int init() override {
        ++inits;
        return failInit ? -1 : 0;
    }
    void exit() override { ++exits; }
    std::vector<HidDeviceEntry> enumerate(std::uint16_t, std::uint16_t) override { return {}; }
    std::unique_ptr<HidDevice> open(const std::string&) override { return nullptr; }

    int inits = 0;
    int exits = 0;
    bool failInit = false;
};

class HidLibraryUseTest : public ::testing::Test {
protected:
    // The shared access is installed before the fixture's tests build any USBInterface and removed
    // afterwards, so every init and exit in a test lands on this instance.
    void SetUp() override { installHidAccess(access); }
    void TearDown() override { installHidAccess(nullptr); }

    std::shared_ptr<CountingAccess> access = std::make_shared<CountingAccess>();
};

TEST_F(HidLibraryUseTest, LayerIsReleasedOnlyWhenTheLastUserGoes) {
    auto first = std::make_optional<USBInterface>(0x04D8, 0x003F);
    auto second = std::make_optional<USBInterface>(0x04D8, 0x003F);
    // Two interfaces, one init: the second construction finds the layer already up.
    EXPECT_EQ(access->inits, 1);
    first.reset();
    EXPECT_EQ(access->exits, 0);
    second.reset();
    EXPECT_EQ(access->exits, 1);
}

// The first interface's init fails while the second's succeeds. The layer is then counted as in
// use by the second interface alone.
TEST_F(HidLibraryUseTest, FailedInitialisationIsRetriedAndNeverReleased) {
    access->failInit = true;
    auto first = std::make_optional<USBInterface>(0x04D8, 0x003F);
    access->failInit = false;
    auto second = std::make_optional<USBInterface>(0x04D8, 0x003F);
    // The second construction tries init again because the first attempt left the layer down, so
    // the count is two, not one.
    EXPECT_EQ(access->inits, 2);
    first.reset();
    second.reset();
    // One exit, after both are gone: the interface whose init failed never held the layer and must
    // not release it.
    EXPECT_EQ(access->exits, 1);
}

}  // namespace
}  // namespace zstim
