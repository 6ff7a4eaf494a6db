/*
 * Removes an empty folder by path, or through its parent's descriptor when the path is too long.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "long_path_posix.h"
#include "remove_folder.h"

namespace kestrane {

int RemoveEmptyFolder(NativeStringView path) {
    // PATH_MAX counts the final NUL, hence the strict comparison.
    if (path.size() < PATH_MAX) {
        return rmdir(std::string(path).c_str()) == 0 ? 0 : errno;
    }
    std::string leaf;
    const int parent = OpenParentAnyLength(path, leaf);
    if (parent < 0) return errno;
    // The error is saved here because close() may overwrite errno.
    const int rc = unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    close(parent);
    return rc;
}

}  // namespace kestrane
