// The ways a scan can run: on the walk's thread alone, with a second thread reading
// ahead, or with several readers from the start (as on a machine of many cores
// whose walk waits for its readers). Scan tests run in each, whatever the machine
// would choose.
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
};

}  // namespace kestrane::testing
