// The hot-plug monitor's thread beside the application's: its life, the locks
// it shares with them, and the interfaces it must never outlive or confuse.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ForwardingAccess.h"
#include "support/HotplugSupport.h"
#include "support/VirtualBench.h"
#include "transport/MonitorThread.h"
#include "transport/USBInterface.h"

namespace zstim::test {
namespace {

using namespace std::chrono_literals;

// Stands between the library and a virtual bus: counts the event sources it hands
// out and can hold every open() until the test lets it go on.
class WatchedAccess final : public ForwardingAccess {
public:
    explicit WatchedAccess(std::shared_ptr<HidAccess> bus) : ForwardingAccess(std::move(bus)) {}

    std::unique_ptr<HidDevice> open(const std::string& path) override {
        std::unique_lock guard(lock_);
        if (holdOpens_) {
            ++heldOpens_;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !holdOpens_; });
        }
        guard.unlock();
        return ForwardingAccess::open(path);
    }
    std::unique_ptr<HidEventSource> watchDevices() override {
        ++sourcesMade_;
        return ForwardingAccess::watchDevices();
    }

    void holdOpens() {
        const std::lock_guard guard(lock_);
        holdOpens_ = true;
    }
    void releaseOpens() {
        {
            const std::lock_guard guard(lock_);
            holdOpens_ = false;
        }
        changed_.notify_all();
    }
    bool waitForHeldOpen() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [this] { return heldOpens_ > 0; });
    }
    int sourcesMade() const { return sourcesMade_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holdOpens_ = false;
    int heldOpens_ = 0;
    std::atomic<int> sourcesMade_{0};
};

class HotplugThreads : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* serial : {L"1", L"2"}) {
            devices.push_back(bus.plug(setupWithSerial(serial)));
        }
        access = std::make_shared<WatchedAccess>(currentHidAccess());
        installHidAccess(access);
        std::vector<std::uint32_t> serials;
        ASSERT_EQ(ZStimulator::scanForDevices(serials), ZResult::Success);
    }

    std::unique_ptr<USBInterface> openInterface(std::uint32_t index) {
        auto usb = std::make_unique<USBInterface>(0x04D8, 0x003F);
        EXPECT_EQ(usb->selectDevice(index), ZResult::Success);
        EXPECT_EQ(usb->openDevice(), ZResult::Success);
        return usb;
    }

    sim::VirtualBus bus;
    std::vector<std::shared_ptr<sim::VirtualStimulator>> devices;
    std::shared_ptr<WatchedAccess> access;
};

TEST_F(HotplugThreads, OneMonitorForConcurrentOpensUntilTheLastInterfaceGoes) {
    std::vector<std::unique_ptr<USBInterface>> interfaces;
    for (int i = 0; i < 8; ++i) {
        interfaces.push_back(std::make_unique<USBInterface>(0x04D8, 0x003F));
        ASSERT_EQ(interfaces.back()->selectDevice(static_cast<std::uint32_t>(i % 2)),
                  ZResult::Success);
    }
    std::vector<std::future<ZResult>> opens;
    for (auto& usb : interfaces) {
        opens.push_back(std::async(std::launch::async, [&usb] { return usb->openDevice(); }));
    }
    for (auto& open : opens) {
        EXPECT_EQ(open.get(), ZResult::Success);
    }
    EXPECT_EQ(access->sourcesMade(), 1);
    EXPECT_TRUE(monitorRunning());

    interfaces.resize(1);  // all but one go: hot-plug stays for that one
    EXPECT_TRUE(monitorRunning());
    interfaces.clear();
    EXPECT_FALSE(monitorRunning());

    auto later = openInterface(0);  // starts it again
    EXPECT_TRUE(monitorRunning());
    EXPECT_EQ(access->sourcesMade(), 2);
}

// Destroying one of two objects leaves hot-plug handling to the other.
TEST_F(HotplugThreads, TheRemainingObjectStillFollowsItsDevice) {
    ZStimulator kept;
    auto gone = std::make_unique<ZStimulator>();
    ASSERT_EQ(kept.setDevice(0), ZResult::Success);
    ASSERT_EQ(gone->setDevice(1), ZResult::Success);
    ASSERT_EQ(kept.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    ASSERT_EQ(gone->connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    gone.reset();

    bus.unplug(devices[0]);
    ASSERT_TRUE(eventually([&] { return kept.getUSBAddress() == 0; }));
    EXPECT_EQ(kept.WriteEEProm(1, 2), ZResult::DeviceNotAttached);
    bus.replug(devices[0]);
    EXPECT_TRUE(eventually([&] { return kept.WriteEEProm(1, 2) != ZResult::DeviceNotAttached; }));
    EXPECT_EQ(kept.WriteEEProm(1, 3), ZResult::Success);
    EXPECT_EQ(kept.isConnected(), 1);
}

// The monitor reopens a replugged device outside callbackLock; an interface
// destroyed meanwhile waits for that reopen and is told nothing afterwards.
TEST_F(HotplugThreads, AnInterfaceDestroyedDuringItsReopenOutlivesIt) {
    auto other = openInterface(1);  // keeps the monitor running throughout
    auto usb = openInterface(0);
    CallbackLog log;
    ASSERT_EQ(usb->registerCallback(1, CallbackLog::record, &log.slot1), ZResult::Success);
    bus.unplug(devices[0]);
    ASSERT_TRUE(eventually([&] { return log.calls().size() == 1; }));

    access->holdOpens();
    // replug returns once the monitor has handled it, which the held open delays.
    auto replugging = std::async(std::launch::async, [this] { bus.replug(devices[0]); });
    ASSERT_TRUE(access->waitForHeldOpen());
    auto destroying = std::async(std::launch::async, [&usb] { usb.reset(); });
    EXPECT_EQ(destroying.wait_for(100ms), std::future_status::timeout);
    access->releaseOpens();
    destroying.get();
    replugging.get();
    EXPECT_EQ(log.calls().size(), 1u);  // no arrival for an interface that is gone
}

// Callbacks run on the monitor thread under callbackLock. One that reaches the
// registry (an object made and destroyed) and the getters must not deadlock
// with application threads that select devices and scan at the same time.
TEST_F(HotplugThreads, CallbacksMayUseTheLibraryWhileApplicationThreadsDoToo) {
    struct Reach {
        ZStimulator* observed;
        std::atomic<int> calls{0};
        static void run(std::int32_t, void* data) {
            auto* reach = static_cast<Reach*>(data);
            ZStimulator made;
            (void)reach->observed->isConnected();
            (void)reach->observed->getUSBAddress();
            (void)reach->observed->getSerialNumber();
            ++reach->calls;
        }
    };
    ZStimulator observed;
    Reach reach{&observed};
    auto usb = openInterface(0);
    ASSERT_EQ(usb->registerCallback(1, Reach::run, &reach), ZResult::Success);

    std::atomic<bool> done{false};
    auto selecting = std::async(std::launch::async, [&] {
        while (!done) {
            (void)observed.setDevice(1);
        }
    });
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        bus.unplug(devices[0]);
        bus.replug(devices[0]);
        ASSERT_TRUE(eventually([&] { return reach.calls == 2 * (round + 1); }));
    }
    done = true;
    selecting.get();
}

// The presence callback reads the object's device index while the object is
// being set to a device on another thread.
TEST_F(HotplugThreads, PresenceFollowsEventsWhileTheObjectIsSetAgain) {
    ZStimulator stimulator;
    ASSERT_EQ(stimulator.setDevice(0), ZResult::Success);
    ASSERT_EQ(stimulator.connect(ZInterfaceType::Usb, nullptr), ZResult::Success);
    std::atomic<bool> done{false};
    auto selecting = std::async(std::launch::async, [&] {
        while (!done) {
            (void)stimulator.setDevice(0);
        }
    });
    for (int round = 0; round < 20; ++round) {
        bus.unplug(devices[0]);
        bus.replug(devices[0]);
    }
    done = true;
    selecting.get();
    // Each setDevice unbinds and binds again, which marks the device absent; a
    // new connection works once the monitor has handled the last events.
    EXPECT_TRUE(eventually([&] {
        stimulator.disconnect();
        return stimulator.connect(ZInterfaceType::Usb, nullptr) == ZResult::Success &&
               stimulator.WriteEEProm(1, 2) == ZResult::Success;
    }));
}

// A device closed and reopened while an exchange still waits on its old handle:
// every handle receives every answer, so the next exchange must wait for the
// old one to end or the old one would take its answer.
TEST_F(HotplugThreads, AReopenedDeviceRunsOneExchangeAtATime) {
    auto usb = openInterface(0);
    usb->setResponseTimeout(300);
    sim::Fault silent;
    silent.kind = sim::FaultKind::NoAnswer;
    devices[0]->injectFault(silent);
    auto waiting = std::async(std::launch::async, [&usb] { return usb->stop(); });
    ASSERT_TRUE(eventually([&] { return devices[0]->requests().size() == 1; }));
    ASSERT_EQ(usb->openDevice(), ZResult::Success);  // closes and reopens
    EXPECT_EQ(usb->stop(), ZResult::Success);
    EXPECT_EQ(waiting.get(), ZResult::ReadFailed);
}

// Objects in static storage outlive main: the process must still end cleanly,
// the monitor thread joined before the statics it uses are destroyed.
TEST(HotplugExit, AProcessEndsCleanlyWithConnectedStaticObjects) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static sim::VirtualBus bus;
            static ZStimulator stimulator;
            bus.plug();
            std::vector<std::uint32_t> serials;
            ZStimulator::scanForDevices(serials);
            stimulator.setDevice(0);
            const bool connected =
                stimulator.connect(ZInterfaceType::Usb, nullptr) == ZResult::Success;
            std::exit(connected && monitorRunning() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zstim::test
