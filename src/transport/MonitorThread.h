#pragma once

namespace zstim {

// The hot-plug monitor's thread. It watches the HID access that was in force
// when it started, through that access's event source, and hands each event to
// handleDeviceEvent. One monitor thread at most runs at a time. It lives while
// any device interface lives: each interface counts itself in for its life, and
// the last one out stops it.

// Starts the monitor unless it already watches the HID access in force (one that
// watches another access, or whose source gave out, is replaced). Returns at
// once when called on the monitor thread itself. Call holding no lock.
void startMonitor();

// A device interface arrives or goes. The last one going stops the monitor and
// joins its thread. Call holding no lock.
void addMonitorUser();
void removeMonitorUser();

// Stops the monitor when no interface but the caller's still lives.
void stopMonitorIfLastUser();

// Whether the calling thread is the monitor thread.
bool onMonitorThread();

// Whether a monitor thread is running now (for tests and diagnostics).
bool monitorRunning();

}  // namespace zstim
