// Handles of folders on Windows, opened by path without following a reparse point
// at the end of it, and what a handle tells about its folder.
#pragma once

#include <windows.h>

#include <string>

#include "folder_identity.h"
#include "native_string.h"
#include "unique_resource.h"

namespace kestrane {

// A handle owned by one object: closed when the object goes, handed on by move.
struct HandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static bool isValid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
    static bool close(Handle handle) { return CloseHandle(handle) != FALSE; }
};

using UniqueHandle = UniqueResource<HandleTraits>;

// The form of a folder path to open it by: long paths in the "\\?\" form, and no
// final separator except where it is the root's.
std::wstring FolderPathForOpen(NativeStringView folder);

// Opens the folder (or whatever is at the path: a reparse point itself, never what
// it points to) with `access`, sharing everything unless `share` says less (without
// FILE_SHARE_DELETE nobody removes or renames it while the handle is open).
// Invalid with GetLastError() set when it cannot be opened.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
UniqueHandle OpenFolderHandle(NativeStringView folder, DWORD access, DWORD share = kShareAll);

inline FolderIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

inline bool IsPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace kestrane
