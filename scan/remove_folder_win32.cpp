#include <windows.h>

#include "long_path_win32.h"
#include "remove_folder.h"

namespace kestrane {

// RemoveDirectoryW refuses a folder that is not empty (ERROR_DIR_NOT_EMPTY), but it
// removes a link or junction to a folder whatever the folder holds. A link is
// content, not an empty folder: it is refused here, as rmdir refuses one on POSIX.
int RemoveEmptyFolder(NativeStringView path) {
    const std::wstring target = PathForFileCall(path);
    if (target.empty()) return static_cast<int>(ERROR_BAD_PATHNAME);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return static_cast<int>(ERROR_DIRECTORY);
    }
    return RemoveDirectoryW(target.c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace kestrane
