// kestrane-scan --remove: scans PATH as the window does, then removes every folder
// found, in the order found, by the window's own removal.
#pragma once

#include "native_string.h"
#include "result_lines.h"
#include "scan_folder.h"

namespace kestrane {

// Prints each folder removed to standard output as `lines` says, and reports
// each folder the scan could not read and each folder left on standard error with
// the reason. Returns the exit status.
int RemoveFound(const NativeString& path, const ScanOptions& options, const ResultLines& lines, bool showProgress);

}  // namespace kestrane
