// kestrane-scan: runs the scan of the window without a window and prints every
// folder the window would list, in the order found, exactly as listed.
#pragma once

#include <vector>

#include "native_string.h"

namespace kestrane {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;     // a folder could not be read, output not written, scan failed
inline constexpr int kExitNotListed = 2;   // the start folder cannot be listed
inline constexpr int kExitSomeStayed = 3;  // --remove: some folders changed or were refused
inline constexpr int kExitUsage = 64;      // EX_USAGE
inline constexpr int kExitStopped = 130;   // interrupted

// `args` excludes the program name.
int RunScanner(const std::vector<NativeString>& args);

}  // namespace kestrane
