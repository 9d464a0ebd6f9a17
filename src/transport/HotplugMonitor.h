#pragma once

#include "zstim/hid_access.h"

namespace zstim {

class Interface;

// What the hot-plug monitor does with one event, on its own thread. An arrival
// reopens the lowest bound interface that waits for a device with the event's
// serial number and, once it is open, tells its callbacks; a removal closes the
// bound interface with that serial number, clears its table entries and tells
// its callbacks. Serial numbers are compared as the scan converts them; an event
// without a serial-number string, or for another vendor or product, changes
// nothing.
void handleDeviceEvent(const HidDeviceEvent& event);

// Returns once the monitor no longer uses this interface: it reopens a device
// outside callbackLock, and the interface must outlive that. Call after the
// interface was unbound, holding no lock; returns at once on the monitor thread.
void waitUntilMonitorLetsGo(const Interface* device);

// Makes the state the handling uses, so it outlives the monitor thread.
void prepareDeviceEventHandling();

}  // namespace zstim
