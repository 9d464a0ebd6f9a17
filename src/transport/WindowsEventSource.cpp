#include "transport/WindowsEventSource.h"

#include <dbt.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "transport/DevicePath.h"
#include "transport/PlatformEventSource.h"

namespace zstim {

namespace {

// GUID_DEVINTERFACE_USB_DEVICE: every USB device's interface.
constexpr GUID kUsbDeviceInterfaceClass{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The device path follows the size, type, reserved word and class id.
constexpr std::size_t kPathOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32 && kPathOffset == 28);

constexpr std::uint32_t kLargestId = 0xFFFF;

// The window API carries pointers as integers: message parameters, window data.
template <typename T>
T* pointerFrom(LONG_PTR value) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return reinterpret_cast<T*>(value);
}

LONG_PTR integerFrom(void* pointer) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<LONG_PTR>(pointer);
}

}  // namespace

WindowsEventSource::WindowsEventSource(std::string className) : className_(std::move(className)) {}

WindowsEventSource::~WindowsEventSource() {
    HWND window = nullptr;
    {
        const std::lock_guard lock(mutex_);
        window = window_;
    }
    if (window == nullptr) {
        return;
    }
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        closeWindow();
        return;
    }
    // Only the window's own thread can destroy it: leave it without a source and
    // ask that thread to close it when it next pumps messages.
    unregisterNotification();
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
}

bool WindowsEventSource::next(HidDeviceEvent& event) {
    if (ended_) {
        return false;
    }
    if (!opened_) {
        opened_ = true;  // one window per source: a closed one is not made again
        if (!openWindow()) {
            ended_ = true;
            return false;
        }
    }
    for (;;) {
        // After stop() the queued events are dropped and the loop runs until
        // the window's procedure has closed it and posted the quit message.
        if (!events_.empty() && !stopRequested()) {
            event = std::move(events_.front());
            events_.pop_front();
            return true;
        }
        MSG message{};
        const BOOL fetched = GetMessageA(&message, nullptr, 0, 0);
        if (fetched == 0 || fetched == -1) {
            // The quit message, or a failed fetch: nothing more will come.
            closeWindow();
            events_.clear();
            ended_ = true;
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void WindowsEventSource::stop() {
    const std::lock_guard lock(mutex_);
    if (std::exchange(stopped_, true)) {
        return;
    }
    // The window's procedure runs on the thread in next(), which this wakes.
    if (window_ != nullptr) {
        PostMessageA(window_, WM_CLOSE, 0, 0);
    }
}

bool WindowsEventSource::openWindow() {
    if (stopRequested()) {
        return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &WindowsEventSource::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className_.c_str();
    // A source started earlier in this process has registered the class already.
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    HWND window =
        CreateWindowExA(0, className_.c_str(), "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterfaceClass;
    notification_ = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (notification_ == nullptr) {
        DestroyWindow(window);  // a window that hears nothing is no source
        return false;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, integerFrom(this));
    {
        const std::lock_guard lock(mutex_);
        if (!stopped_) {
            window_ = window;
            return true;
        }
    }
    // stop() came while the window was made, too early to post to it.
    unregisterNotification();
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return false;
}

void WindowsEventSource::closeWindow() {
    unregisterNotification();
    HWND window = nullptr;
    {
        const std::lock_guard lock(mutex_);
        window = window_;
    }
    if (window != nullptr) {
        DestroyWindow(window);  // its last message clears window_
    }
}

void WindowsEventSource::unregisterNotification() {
    if (notification_ != nullptr) {
        UnregisterDeviceNotification(notification_);
        notification_ = nullptr;
    }
}

void WindowsEventSource::forgetWindow() {
    const std::lock_guard lock(mutex_);
    window_ = nullptr;
}

bool WindowsEventSource::stopRequested() {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void WindowsEventSource::queueDeviceChange(WPARAM change, LPARAM record) {
    if ((change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) || record == 0) {
        return;
    }
    const char* bytes = pointerFrom<const char>(record);
    DEV_BROADCAST_HDR header{};
    std::memcpy(&header, bytes, sizeof(header));
    if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header.dbch_size <= kPathOffset) {
        return;
    }
    // The path is zero-terminated, and never read beyond the record's size.
    const char* name = bytes + kPathOffset;
    const std::string path(name, strnlen(name, header.dbch_size - kPathOffset));
    const std::uint32_t vendorId = parseVendorId(path);
    const std::uint32_t productId = parseProductId(path);
    if (vendorId > kLargestId || productId > kLargestId) {
        return;  // no USB device has such an id
    }
    HidDeviceEvent event;
    event.kind =
        change == DBT_DEVICEARRIVAL ? HidDeviceEvent::Kind::Arrival : HidDeviceEvent::Kind::Removal;
    event.vendorId = static_cast<std::uint16_t>(vendorId);
    event.productId = static_cast<std::uint16_t>(productId);
    event.serialNumber = serialTextOf(path);
    events_.push_back(std::move(event));
}

LRESULT CALLBACK WindowsEventSource::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
    // Unset until the window is fully set up, and again once its source let go.
    auto* source = pointerFrom<WindowsEventSource>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (source != nullptr) {
        switch (message) {
            case WM_DEVICECHANGE:
                source->queueDeviceChange(wParam, lParam);
                break;
            case WM_CLOSE:
                // The default handling below destroys the window.
                source->unregisterNotification();
                PostQuitMessage(0);
                break;
            case WM_NCDESTROY:
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                source->forgetWindow();
                break;
            default:
                break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::unique_ptr<HidEventSource> platformEventSource() {
    return std::make_unique<WindowsEventSource>();
}

}  // namespace zstim
