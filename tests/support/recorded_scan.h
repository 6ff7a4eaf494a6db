// A scan for tests: the stop flag an earlier test may have left set is cleared
// first, and all the scan writes is kept in a RecordingOutputs.
#pragma once

#include "recording_outputs.h"
#include "scan_folder.h"
#include "stop_flag.h"

namespace kestrane::testing {

// Scans `start` into `out`, which a test may have prepared (a pump hook, an
// earlier result).
inline ScanSummary ScanInto(NativeStringView start, RecordingOutputs& out,
                            const ScanOptions& options = DefaultScanOptions()) {
    StopFlag = 0;
    return ScanFolder(start, out, options);
}

// Scans `start` into fresh outputs and hands them back.
inline RecordingOutputs RecordedScan(NativeStringView start, const ScanOptions& options = DefaultScanOptions()) {
    RecordingOutputs out;
    ScanInto(start, out, options);
    return out;
}

}  // namespace kestrane::testing
