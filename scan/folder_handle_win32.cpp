/*
 * Brings a folder path into the form CreateFileW takes, then opens it as a handle that its owner
 * closes.
 */
#include "folder_handle_win32.h"

#include "long_path_win32.h"

namespace kestrane {

std::wstring FolderPathForOpen(NativeStringView folder) {
    std::wstring path = PathForFileCall(folder);
    // "C:\" and "\\?\C:\" keep their separator: without it they name the drive.
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':' &&
           path[path.size() - 2] != L'\\') {
        path.pop_back();
    }
    return path;
}

UniqueHandle OpenFolderHandle(NativeStringView folder, DWORD access, DWORD share) {
    const std::wstring path = FolderPathForOpen(folder);
    if (path.empty()) {
        // No system call has failed at this point, so the error callers read is set by hand.
        SetLastError(ERROR_BAD_PATHNAME);
        return {};
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses to open a directory.
    return UniqueHandle(CreateFileW(path.c_str(), access, share,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace kestrane
