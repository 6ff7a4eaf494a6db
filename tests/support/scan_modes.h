// The ways a scan can run: on the walk's thread alone, with a second thread reading
// ahead, with several readers from the start (as on a machine of many cores
// whose walk waits for its readers), or with the prefetch reading the tree from
// the start and its listings taken by the readers (as on a cold cache). Scan
// tests run in each, whatever the machine would choose.
#pragma once

#include "scan_folder.h"

namespace kestrane::testing {

struct ScanMode {
    const char* name;
    ScanOptions options;
};

inline const ScanMode kScanModes[] = {
    {"one thread", ScanOptions{.readAhead = false}},
    {"reading ahead", ScanOptions{.readAhead = true}},
    {"four readers", ScanOptions{.readAhead = true, .fewestReaders = 4}},
    {"prefetching", ScanOptions{.readAhead = true, .fewestReaders = 2, .prefetchAtOnce = true}},
};

}  // namespace kestrane::testing
