/*
 * Counts the enumeration lists and device handles that hidapi hands out and takes back, for tests
 * that check the library returns every one. The linker routes the library's four hidapi calls
 * through the __wrap_ functions, which forward to the __real_ ones and bump shared atomic counters
 * on success. hidapiHandouts reads those counters as one snapshot struct.
 */
#include "hidraw/HidapiHandouts.h"

#include <hidapi/hidapi.h>

#include <atomic>

namespace zstim::test {
namespace {

// Updated by whichever thread calls hidapi; atomics need no lock.
struct Counters {
    std::atomic<long> listsMade{0};
    std::atomic<long> listsFreed{0};
    std::atomic<long> handlesOpened{0};
    std::atomic<long> handlesClosed{0};
};

// A function-local static is built on first use, so a wrapper called during static initialization
// still finds the counters.
Counters& counters() {
    static Counters instance;
    return instance;
}

}  // namespace

// Each counter is loaded on its own, so a snapshot taken while another thread calls hidapi may mix
// counts from before and after that call.
HidapiHandouts hidapiHandouts() {
    const Counters& c = counters();
    return {c.listsMade.load(), c.listsFreed.load(), c.handlesOpened.load(),
            c.handlesClosed.load()};
}

}  // namespace zstim::test

// The linker's --wrap sends the library's calls here; __real_ names hidapi's own.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
hid_device_info* __real_hid_enumerate(unsigned short vendorId, unsigned short productId);
void __real_hid_free_enumeration(hid_device_info* list);
hid_device* __real_hid_open_path(const char* path);
void __real_hid_close(hid_device* device);

// A null list is not counted, and neither is freeing one, so made and freed compare only lists
// hidapi really returned.
hid_device_info* __wrap_hid_enumerate(unsigned short vendorId, unsigned short productId) {
    hid_device_info* list = __real_hid_enumerate(vendorId, productId);
    if (list != nullptr) {
        ++zstim::test::counters().listsMade;
    }
    return list;
}

void __wrap_hid_free_enumeration(hid_device_info* list) {
    if (list != nullptr) {
        ++zstim::test::counters().listsFreed;
    }
    __real_hid_free_enumeration(list);
}

// A failed open gives null and is not counted, so opened and closed pair up only for real handles.
hid_device* __wrap_hid_open_path(const char* path) {
    hid_device* device = __real_hid_open_path(path);
    if (device != nullptr) {
        ++zstim::test::counters().handlesOpened;
    }
    return device;
}

void __wrap_hid_close(hid_device* device) {
    if (device != nullptr) {
        ++zstim::test::counters().handlesClosed;
    }
    __real_hid_close(device);
}
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
