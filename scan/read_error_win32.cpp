#include <windows.h>

#include "display_text.h"
#include "read_error.h"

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

std::string SystemErrorMessage(int code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break; the caller adds its own.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(code);
    return DisplayUtf8(message);
}

}  // namespace kestrane
