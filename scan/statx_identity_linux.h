// The identity of a folder from what statx gives: device, inode and, where the
// file system records one, birth time, all in the one call.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

#include "folder_identity.h"

namespace kestrane {

inline constexpr unsigned kIdentityFields = STATX_TYPE | STATX_INO | STATX_BTIME;

inline std::int64_t Nanoseconds(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline FolderIdentity IdentityOf(const struct statx& st) {
    FolderIdentity identity;
    identity.volume = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    identity.file = st.stx_ino;
    identity.known = true;
    if ((st.stx_mask & STATX_BTIME) != 0) {
        identity.birthKnown = true;
        identity.birth = Nanoseconds(st.stx_btime);
    }
    return identity;
}

}  // namespace kestrane
