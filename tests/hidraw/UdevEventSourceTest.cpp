// The udev hot-plug event source: devices added to and removed from a mocked
// kernel, announced on udev's netlink socket as the real kernel and udev do.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hidraw/MockedHidraw.h"
#include "hidraw/QuietProcess.h"
#include "support/HotplugSupport.h"
#include "transport/HidapiAccess.h"
#include "transport/UdevEventSource.h"
#include "zstim/hid_access.h"

namespace zstim {

// Beside the event type, where gtest looks for them; local to this file.
static void PrintTo(const HidDeviceEvent& event, std::ostream* out) {
    *out << (event.kind == HidDeviceEvent::Kind::Arrival ? "arrival" : "removal") << std::hex
         << " vendor 0x" << event.vendorId << " product 0x" << event.productId << std::dec
         << " serial " << ::testing::PrintToString(event.serialNumber);
}

static bool operator==(const HidDeviceEvent& a, const HidDeviceEvent& b) {
    return a.kind == b.kind && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.serialNumber == b.serialNumber;
}

namespace test {
namespace {

using Kind = HidDeviceEvent::Kind;

constexpr std::uint16_t kStimulatorVendor = 0x04D8;
constexpr std::uint16_t kStimulatorProduct = 0x003F;

// Only reached when an expected event never comes.
constexpr auto kEventBound = std::chrono::seconds(10);

MockedDeviceSetup device(std::uint16_t vendor, std::uint16_t product, std::string serial) {
    return {vendor, product, std::move(serial),
            [](const Packet& /*written*/) { return std::vector<Packet>{}; }};
}

// One next() on its own thread: the event, or none when next() returned false.
std::future<std::optional<HidDeviceEvent>> awaitNext(HidEventSource& source) {
    return std::async(std::launch::async, [&source]() -> std::optional<HidDeviceEvent> {
        HidDeviceEvent received;
        if (!source.next(received)) {
            return std::nullopt;
        }
        return received;
    });
}

class UdevEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MockedHidraw::active()) << "run this binary under umockdev-wrapper";
        // The source hidapi's access hands the hot-plug monitor.
        source = hidapiAccess()->watchDevices();
        ASSERT_NE(source, nullptr);
    }

    // The next event; none when next() returns false or nothing comes in time
    // (then the source is stopped to end the wait).
    std::optional<HidDeviceEvent> nextEvent() {
        auto waiting = awaitNext(*source);
        if (waiting.wait_for(kEventBound) != std::future_status::ready) {
            ADD_FAILURE() << "no event within the bound";
            source->stop();
        }
        return waiting.get();
    }

    MockedHidraw bed;  // made first: the source listens on the mocked kernel's socket
    std::unique_ptr<HidEventSource> source;
};

// Each device gives exactly one arrival and one removal: every event is the
// next one expected, with nothing in between.
TEST_F(UdevEvents, ArrivalAndRemovalCarryTheIdsAndSerialString) {
    const std::size_t stimulator =
        bed.addDevice(device(kStimulatorVendor, kStimulatorProduct, "00123"));
    EXPECT_EQ(nextEvent(),
              stimulatorEvent(Kind::Arrival, L"00123", kStimulatorVendor, kStimulatorProduct));

    bed.removeDevice(stimulator);
    EXPECT_EQ(nextEvent(),
              stimulatorEvent(Kind::Removal, L"00123", kStimulatorVendor, kStimulatorProduct));

    const std::size_t other = bed.addDevice(device(0xABCD, 0x1234, "SN-77"));
    EXPECT_EQ(nextEvent(), stimulatorEvent(Kind::Arrival, L"SN-77", 0xABCD, 0x1234));
    bed.removeDevice(other);
    EXPECT_EQ(nextEvent(), stimulatorEvent(Kind::Removal, L"SN-77", 0xABCD, 0x1234));
}

TEST_F(UdevEvents, DeviceWithoutSerialStringGivesNoEvent) {
    const std::size_t anonymous = bed.addDevice(device(kStimulatorVendor, kStimulatorProduct, ""));
    const std::size_t stimulator =
        bed.addDevice(device(kStimulatorVendor, kStimulatorProduct, "00456"));
    EXPECT_EQ(nextEvent(),
              stimulatorEvent(Kind::Arrival, L"00456", kStimulatorVendor, kStimulatorProduct));

    bed.removeDevice(anonymous);
    bed.removeDevice(stimulator);
    EXPECT_EQ(nextEvent(),
              stimulatorEvent(Kind::Removal, L"00456", kStimulatorVendor, kStimulatorProduct));
}

TEST_F(UdevEvents, StopEndsAWaitingNextAndEveryLaterOne) {
    auto waiting = awaitNext(*source);
    // Nothing happens on the bus, so next() keeps waiting.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    source->stop();
    if (waiting.wait_for(kEventBound) != std::future_status::ready) {
        bed.addDevice(device(kStimulatorVendor, kStimulatorProduct, "00789"));  // ends the wait
        FAIL() << "stop() left next() waiting";
    }
    EXPECT_EQ(waiting.get(), std::nullopt);

    // Also with an event waiting to be read.
    bed.addDevice(device(kStimulatorVendor, kStimulatorProduct, "00123"));
    EXPECT_EQ(nextEvent(), std::nullopt);
    EXPECT_EQ(nextEvent(), std::nullopt);
}

TEST(UdevEventSource, StopBeforeAnyNext) {
    MockedHidraw bed;
    const auto source = UdevEventSource::create();
    ASSERT_NE(source, nullptr);
    source->stop();
    source->stop();  // a second stop changes nothing
    auto waiting = awaitNext(*source);
    ASSERT_EQ(waiting.wait_for(kEventBound), std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::nullopt);
}

// The descriptors open now, each with its FD_CLOEXEC flag.
std::map<int, bool> openDescriptors() {
    std::vector<int> listed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        listed.push_back(std::stoi(entry.path().filename().string()));
    }
    std::map<int, bool> open;
    for (const int fd : listed) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): fcntl() has no other form
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) {  // the listing's own descriptor is closed by now
            open[fd] = (flags & FD_CLOEXEC) != 0;
        }
    }
    return open;
}

// What the source opens is closed on exec, and closed when the source goes.
TEST(UdevEventSource, ClosesItsDescriptors) {
    MockedHidraw bed;
    ASSERT_TRUE(waitForOtherThreadsAsleep());
    const std::map<int, bool> before = openDescriptors();
    auto source = UdevEventSource::create();
    ASSERT_NE(source, nullptr);
    std::size_t added = 0;
    for (const auto& [fd, closedOnExec] : openDescriptors()) {
        if (!before.contains(fd)) {
            ++added;
            EXPECT_TRUE(closedOnExec) << "descriptor " << fd;
        }
    }
    EXPECT_GE(added, 2u) << "the monitor's socket and the wake-up descriptor";
    source->stop();
    source.reset();
    ASSERT_TRUE(waitForOtherThreadsAsleep());
    EXPECT_EQ(openDescriptors(), before);
}

// The hid device's uevent properties read into an event.
struct PropertiesCase {
    std::string_view hidId;
    std::string_view hidUniq;
    std::optional<HidDeviceEvent> expected;
};

TEST(UdevHidProperties, ReadIntoAnEvent) {
    const auto stimulator = [](std::wstring serial) {
        return stimulatorEvent(Kind::Removal, std::move(serial), kStimulatorVendor,
                               kStimulatorProduct);
    };
    const std::vector<PropertiesCase> cases{
        {"0003:000004D8:0000003F", "00123", stimulator(L"00123")},
        {"0003:000004d8:0000003f", "00123", stimulator(L"00123")},
        {"0005:0000ABCD:00001234", "a1:b2",
         stimulatorEvent(Kind::Removal, L"a1:b2", 0xABCD, 0x1234)},
        // Each byte is one character, those above 0x7F too.
        {"0003:000004D8:0000003F", "\xE9\x01", stimulator(std::wstring{L'\u00E9', L'\u0001'})},
        {"0003:000004D8:0000003F", "", std::nullopt},
        {"", "00123", std::nullopt},
        {"0003:000004D8", "00123", std::nullopt},
        {"0003:000004D8:", "00123", std::nullopt},
        {"0003::0000003F", "00123", std::nullopt},
        {"0003:000004D8:0000003F:0", "00123", std::nullopt},
        {"0003:000004D8:0000003G", "00123", std::nullopt},
        {"0003:-00004D8:0000003F", "00123", std::nullopt},
        {"0003:000104D8:0000003F", "00123", std::nullopt},  // beyond 16 bits
        {"0003:000004D8:0001003F", "00123", std::nullopt},
    };
    for (const PropertiesCase& c : cases) {
        EXPECT_EQ(hidDeviceEvent(Kind::Removal, c.hidId, c.hidUniq), c.expected)
            << c.hidId << " / " << c.hidUniq;
    }
    EXPECT_EQ(hidDeviceEvent(Kind::Arrival, "0003:000004D8:0000003F", "7"),
              stimulatorEvent(Kind::Arrival, L"7", kStimulatorVendor, kStimulatorProduct));
}

}  // namespace
}  // namespace test
}  // namespace zstim
