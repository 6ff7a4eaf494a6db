#include "long_path_win32.h"

#include <windows.h>

namespace kestrane {
namespace {

// A plain path must stay below MAX_PATH. Folder calls have a tighter limit
// (CreateDirectoryW leaves room for an 8.3 name), so keep clear of both.
constexpr std::size_t kPlainLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\..." and "\\.\...": already in a form that no length limit applies to.
bool IsDevicePath(std::wstring_view path) {
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
           (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
}

// "X:\..." or "\\server\share\...": a path that does not depend on the current
// folder or drive, so its length is its length on the disk.
bool IsFullyQualified(std::wstring_view path) {
    if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) return true;
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::wstring FullPath(std::wstring_view path) {
    const std::wstring text(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);  // n is the size needed, terminator included
    }
}

}  // namespace

std::wstring PathForFileCall(std::wstring_view path, std::size_t suffixLength) {
    if (IsDevicePath(path)) return std::wstring(path);
    const bool qualified = IsFullyQualified(path);
    if (qualified && path.size() + suffixLength < kPlainLimit) return std::wstring(path);

    // A relative path is as long as the full path the system makes of it.
    std::wstring full = FullPath(path);
    if (full.empty()) return {};
    if (full.size() + suffixLength < kPlainLimit) return std::wstring(path);

    // The full path is normalised: separators are "\", "." and ".." are resolved.
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\... → \\?\UNC\server\share\...
    }
    return L"\\\\?\\" + full;
}

}  // namespace kestrane
