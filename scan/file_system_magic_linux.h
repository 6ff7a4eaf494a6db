// The type of the file system an open file lies on, as statfs names it.
#pragma once

#include <linux/magic.h>
#include <sys/statfs.h>

namespace kestrane {

// Older kernel headers do not name it.
inline constexpr unsigned long kXfsSuperMagic = 0x58465342;

// The file system's magic number (linux/magic.h); 0 when the system does not say.
inline unsigned long FileSystemMagic(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
}

}  // namespace kestrane
