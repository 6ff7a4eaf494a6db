/*
 * Counts the entries of /proc/self/fd while the listing is still open, so its own descriptor is
 * among them.
 */
#include "open_descriptors_linux.h"

#include <dirent.h>

namespace kestrane::testing {

long OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    long count = 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count - 3;  // ".", ".." and the listing's own
}

}  // namespace kestrane::testing
