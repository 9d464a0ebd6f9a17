#include "transport/MonitorThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "transport/CallbackLock.h"
#include "transport/DeviceTables.h"
#include "transport/HotplugMonitor.h"
#include "zstim/hid_access.h"

namespace zstim {
namespace {

thread_local bool isMonitorThread = false;

// The monitor's life. Its lock (lifecycle_) is never taken by the monitor
// thread and never held while joining it, so neither side can wait for the
// other in a circle.
class Monitor {
public:
    Monitor() {
        // Everything the thread uses is made before the exit handler below is
        // registered, so at process exit it is destroyed only after the handler
        // has joined the thread.
        (void)callbackLock();
        (void)deviceTables();
        (void)currentHidAccess();
        prepareDeviceEventHandling();
    }
    ~Monitor() = default;  // never runs: the one instance lives until exit
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;
    Monitor(Monitor&&) = delete;
    Monitor& operator=(Monitor&&) = delete;

    // At process exit: the thread is joined, and no new one starts. Interfaces
    // that live on in static objects are destroyed later and find it stopped.
    void stopForExit() {
        std::unique_lock guard(lifecycle_);
        exiting_ = true;
        stopWhenRunning(guard);
    }

    void start() {
        if (isMonitorThread) {
            return;  // the monitor's own reopen: it runs already
        }
        const std::shared_ptr<HidAccess> access = currentHidAccess();
        std::unique_lock guard(lifecycle_);
        if (exiting_) {
            return;
        }
        for (;;) {
            settled_.wait(guard, [this] { return phase_ != Phase::Stopping; });
            if (phase_ == Phase::Stopped) {
                break;
            }
            if (access_ == access && !ended_->load()) {
                return;
            }
            stopRunning(guard);  // it watches another layer, or its source gave out
        }
        std::shared_ptr<HidEventSource> source = access->watchDevices();
        if (!source) {
            return;  // no hot-plug handling for now; the next start tries again
        }
        auto ended = std::make_shared<std::atomic<bool>>(false);
        thread_ = std::thread([source, ended] {
            isMonitorThread = true;
            HidDeviceEvent event;
            while (source->next(event)) {
                handleDeviceEvent(event);
            }
            ended->store(true);
        });
        source_ = std::move(source);
        ended_ = std::move(ended);
        access_ = access;
        phase_ = Phase::Running;
    }

    void addUser() {
        const std::lock_guard guard(lifecycle_);
        ++users_;
    }

    void removeUser() {
        std::unique_lock guard(lifecycle_);
        if (users_ > 0) {
            --users_;
        }
        if (users_ == 0) {
            stopWhenRunning(guard);
        }
    }

    void stopIfLastUser() {
        std::unique_lock guard(lifecycle_);
        if (users_ <= 1) {
            stopWhenRunning(guard);
        }
    }

    bool running() {
        const std::lock_guard guard(lifecycle_);
        return phase_ == Phase::Running && !ended_->load();
    }

private:
    enum class Phase { Stopped, Running, Stopping };

    void stopWhenRunning(std::unique_lock<std::mutex>& guard) {
        if (!isMonitorThread) {
            settled_.wait(guard, [this] { return phase_ != Phase::Stopping; });
        }
        // On the monitor thread while another thread stops it: that thread joins.
        if (phase_ == Phase::Running) {
            stopRunning(guard);
        }
    }

    // Ends the running monitor: its source stops delivering, and the thread is
    // joined with the lifecycle lock released.
    void stopRunning(std::unique_lock<std::mutex>& guard) {
        source_->stop();
        std::thread thread = std::move(thread_);
        const std::shared_ptr<HidEventSource> source = std::move(source_);
        access_.reset();
        if (isMonitorThread) {
            // A callback took the last interface down. The thread cannot join
            // itself; its source is stopped, so it ends when the callback returns.
            thread.detach();
            phase_ = Phase::Stopped;
            settled_.notify_all();
            return;
        }
        phase_ = Phase::Stopping;
        guard.unlock();
        thread.join();
        guard.lock();
        phase_ = Phase::Stopped;
        settled_.notify_all();
    }

    std::mutex lifecycle_;
    std::condition_variable settled_;  // phase_ left Stopping
    Phase phase_ = Phase::Stopped;
    unsigned users_ = 0;
    bool exiting_ = false;
    std::thread thread_;
    std::shared_ptr<HidEventSource> source_;
    std::shared_ptr<HidAccess> access_;  // the layer the running monitor watches
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

// Never destroyed: interfaces in static objects may still count themselves out
// after every other static went. The thread itself ends at exit (stopForExit).
Monitor& monitor() {
    static Monitor* const instance = [] {
        auto* made = new Monitor();  // NOLINT(cppcoreguidelines-owning-memory): lives until exit
        std::atexit([] { monitor().stopForExit(); });
        return made;
    }();
    return *instance;
}

}  // namespace

void startMonitor() { monitor().start(); }
void addMonitorUser() { monitor().addUser(); }
void removeMonitorUser() { monitor().removeUser(); }
void stopMonitorIfLastUser() { monitor().stopIfLastUser(); }
bool onMonitorThread() { return isMonitorThread; }
bool monitorRunning() { return monitor().running(); }

}  // namespace zstim
