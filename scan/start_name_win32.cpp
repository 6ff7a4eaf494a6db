#include <windows.h>

#include "folder_handle_win32.h"
#include "start_name.h"

namespace kestrane {

bool NamesLink(NativeStringView path) {
    // Symbolic links, junctions and mount points alike: removal opens the reparse
    // point itself, which is never the folder listed through it.
    const DWORD attributes = GetFileAttributesW(FolderPathForOpen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace kestrane
