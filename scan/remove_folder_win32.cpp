#include <windows.h>

#include "long_path_win32.h"
#include "remove_folder.h"

namespace kestrane {

// RemoveDirectoryW refuses a folder that is not empty (ERROR_DIR_NOT_EMPTY). On a
// link or junction it removes the link, never what it points to.
int RemoveEmptyFolder(NativeStringView path) {
    const std::wstring target = PathForFileCall(path);
    if (target.empty()) return static_cast<int>(ERROR_BAD_PATHNAME);
    return RemoveDirectoryW(target.c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace kestrane
