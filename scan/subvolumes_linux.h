// Subvolumes: btrfs starts one (a snapshot is one too) at a folder inside a
// mounted file system. Its root has a device number of its own but lies on its
// parent's mount, so the walk sees no mount boundary there; rmdir deletes an
// empty subvolume as it would a folder, and making the folder again makes a plain
// one. So the root of a subvolume is never a result, as a mount point is not.
//
// Only a file system that has subvolumes costs anything: on it, each folder that
// may be a result is identified (one statx) to tell whether it roots one. The
// type of a file system is asked once per device.
#pragma once

#include <sys/types.h>

#include <unordered_map>

#include "folder_identity.h"

namespace kestrane {

// Whether the file system of the folder open as `fd` can hold subvolumes.
bool MayHoldSubvolumes(int fd);

// Whether `identity`, of a folder on such a file system, is the root of a subvolume.
bool IsSubvolumeRoot(const FolderIdentity& identity);

// MayHoldSubvolumes, remembered per device.
class SubvolumeFileSystems {
public:
    bool mayHold(int fd, dev_t device);

private:
    std::unordered_map<dev_t, bool> known_;
};

}  // namespace kestrane
