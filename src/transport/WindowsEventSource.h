#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "zstim/hid_access.h"

namespace zstim {

// Arrival and removal of USB devices as Windows announces them to a hidden
// message-only window registered for the USB device interface class. The vendor
// id, product id and serial number are read from each announced device path.
//
// A window belongs to the thread that creates it and only that thread receives
// its messages, so the window is created by the first next() and every next()
// pumps the messages of its thread: next() must always be called from one and
// the same thread. Destroy the source on that thread too, or after next() has
// returned false.
class WindowsEventSource final : public HidEventSource {
public:
    // className names the window class. Message-only windows are found across
    // processes by class name, so tests give theirs a name of their own.
    explicit WindowsEventSource(std::string className = "ZStimDevice");
    ~WindowsEventSource() override;
    WindowsEventSource(const WindowsEventSource&) = delete;
    WindowsEventSource& operator=(const WindowsEventSource&) = delete;

    // False once stop() was called, when the window cannot be set up, or when
    // the thread's message loop ends; the window is gone by then.
    bool next(HidDeviceEvent& event) override;
    // Asks the window to close (its procedure withdraws the notification,
    // destroys the window and ends the loop), or makes the first next() return
    // false when there is no window yet.
    void stop() override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    // Registers the class, creates the window and registers it for
    // notifications. False, with nothing left open, on failure or after stop().
    bool openWindow();
    // Withdraws the notification and destroys the window; on the window's thread.
    void closeWindow();
    void unregisterNotification();
    void forgetWindow();
    bool stopRequested();
    // Queues the event of one WM_DEVICECHANGE, if it announces a device
    // interface arriving or leaving.
    void queueDeviceChange(WPARAM change, LPARAM record);

    const std::string className_;
    std::mutex mutex_;       // guards window_ and stopped_, which stop() reads and sets
    HWND window_ = nullptr;  // set while the window exists
    bool stopped_ = false;
    // The rest belongs to the thread that calls next().
    HDEVNOTIFY notification_ = nullptr;
    std::deque<HidDeviceEvent> events_;
    bool opened_ = false;  // the first next() has tried to open the window
    bool ended_ = false;   // next() has returned false
};

}  // namespace zstim
