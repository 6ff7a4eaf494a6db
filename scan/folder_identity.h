// Which folder on the disk a result is: the identity of the folder whose listing
// proved it empty. Removal compares it with what it finds at the path, so that it
// removes that very folder or nothing.
#pragma once

#include <cstdint>

namespace kestrane {

struct FolderIdentity {
    // Device and inode on POSIX; volume serial number and file index on Windows.
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    // False when the reader could not tell: such a folder is never removed.
    bool known = false;

    bool operator==(const FolderIdentity&) const = default;
};

}  // namespace kestrane
