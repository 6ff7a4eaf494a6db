#include <windows.h>

#include "display_text.h"
#include "read_error.h"
#include "system_error_text.h"

namespace kestrane {

ReadFailure ClassifyReadError(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_DIRECTORY: return ReadFailure::NotAFolder;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return ReadFailure::Missing;
        case ERROR_ACCESS_DENIED: return ReadFailure::AccessDenied;
        default: return ReadFailure::Other;
    }
}

// Reparse points are entries, never entered: the Windows walk refuses nothing on
// purpose.
bool IsDeliberatePassOver(int) { return false; }

std::string SystemErrorMessage(int code) { return DisplayUtf8(SystemErrorText(code)); }

}  // namespace kestrane
