// Why a folder could not be read, in the few kinds the user is told about, from
// the platform's error code (errno on POSIX, the Win32 error code on Windows).
#pragma once

#include <string>

namespace kestrane {

enum class ReadFailure {
    NotAFolder,
    Missing,
    AccessDenied,
    PseudoFileSystem,  // the scan does not go into /proc, /sys and the like
    Other,             // the system's own message says what
};

ReadFailure ClassifyReadError(int code);

// Refusals the walk makes by design rather than failures: a pseudo file system
// below the start, a folder already on the current path (a bind mount of its own
// ancestor) or one that became a link since it was listed. The walk passes over
// these without reporting them.
bool IsDeliberatePassOver(int code);

// The system's message for `code`, in UTF-8.
std::string SystemErrorMessage(int code);

}  // namespace kestrane
