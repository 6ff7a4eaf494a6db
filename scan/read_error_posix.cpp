#include <cerrno>
#include <cstring>

#include "read_error.h"
#include "system_error_text.h"

namespace kestrane {

// The Linux reader refuses a pseudo file system with EXDEV and a folder already on
// the path with ELOOP; opening a link without following it gives ELOOP as well.
ReadFailure ClassifyReadError(int code) {
    switch (code) {
        case ENOTDIR: return ReadFailure::NotAFolder;
        case ENOENT: return ReadFailure::Missing;
        case EACCES:
        case EPERM: return ReadFailure::AccessDenied;
        case EXDEV: return ReadFailure::PseudoFileSystem;
        default: return ReadFailure::Other;
    }
}

bool IsDeliberatePassOver(int code) { return code == EXDEV || code == ELOOP; }

std::string SystemErrorMessage(int code) { return SystemErrorText(code); }

}  // namespace kestrane
