#include "subvolumes_linux.h"

#include "file_system_magic_linux.h"

namespace kestrane {
namespace {

// The inode number btrfs gives the root folder of every subvolume, and no other.
constexpr std::uint64_t kBtrfsSubvolumeRootInode = 256;

}  // namespace

bool MayHoldSubvolumes(int fd) { return FileSystemMagic(fd) == BTRFS_SUPER_MAGIC; }

bool IsSubvolumeRoot(const FolderIdentity& identity) {
    return identity.known && identity.file == kBtrfsSubvolumeRootInode;
}

bool SubvolumeFileSystems::mayHold(int fd, dev_t device) {
    const auto known = known_.find(device);
    if (known != known_.end()) return known->second;
    const bool holds = MayHoldSubvolumes(fd);
    known_.emplace(device, holds);
    return holds;
}

}  // namespace kestrane
