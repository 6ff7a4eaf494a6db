// The two ways a scan can run: on the walk's thread alone, or with a second thread
// reading ahead. Scan tests run in both, whatever the machine would choose.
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
};

}  // namespace kestrane::testing
