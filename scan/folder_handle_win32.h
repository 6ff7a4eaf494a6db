// Handles of folders on Windows, opened by path without following a reparse point
// at the end of it, and what a handle tells about its folder.
#pragma once

#include <windows.h>

#include <string>

#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the handle; false (with the system's error) when closing failed.
    bool reset() {
        if (!valid()) return true;
        return CloseHandle(release()) != FALSE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The form of a folder path to open it by: long paths in the "\\?\" form, and no
// final separator except where it is the root's.
std::wstring FolderPathForOpen(NativeStringView folder);

// Opens the folder (or whatever is at the path: a reparse point itself, never what
// it points to) with `access`, sharing everything. Invalid with GetLastError() set
// when it cannot be opened.
UniqueHandle OpenFolderHandle(NativeStringView folder, DWORD access);

inline FolderIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

inline bool IsPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace kestrane
