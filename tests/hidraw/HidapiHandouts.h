#pragma once

// Counts what hidapi hands the library and what the library gives back: the
// test binary is linked with the library's calls of hid_enumerate,
// hid_free_enumeration, hid_open_path and hid_close routed through counters.

namespace zstim::test {

struct HidapiHandouts {
    long listsMade = 0;  // non-empty enumeration lists
    long listsFreed = 0;
    long handlesOpened = 0;
    long handlesClosed = 0;
};

// The counts so far, for the whole process.
HidapiHandouts hidapiHandouts();

}  // namespace zstim::test
