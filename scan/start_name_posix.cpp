#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "long_path_posix.h"
#include "start_name.h"
#include "unique_fd_posix.h"

namespace kestrane {

bool NamesLink(NativeStringView path) {
    // Through the parent, so that a path of any length can be asked about.
    std::string leaf;
    const UniqueFd parent(OpenParentAnyLength(path, leaf));
    if (!parent.valid()) return false;
    struct stat st {};
    return fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace kestrane
