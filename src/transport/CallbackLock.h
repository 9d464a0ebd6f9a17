#pragma once

#include <mutex>

namespace zstim {

// One re-entrant lock for the whole process. It guards every write of the
// device tables' interface entries and of every interface's callback slots; the
// hot-plug thread holds it while it looks up an interface, handles a removal and
// runs the callbacks, which may re-enter the library.
//
// Lock order, outermost first; a thread holding one lock takes only locks
// further down the list:
//   1. callbackLock (re-entrant)
//   2. the registry lock of the ZStimulator objects
//   3. an interface's exchange lock, held for one exchange and while its device
//      is closed or reopened
//   4. leaf locks that guard one small structure and are held for a few
//      instructions: the monitor's reopen watch, the place where threads
//      sleep while waiting for an exchange lock, the HID layer's locks and
//      the virtual stimulators' own locks.
// The monitor's lifecycle lock stands apart: the monitor thread never takes it,
// and nothing waits for the monitor thread (joins it) while holding any lock.
std::recursive_mutex& callbackLock();

}  // namespace zstim
