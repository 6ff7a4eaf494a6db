/*
 * Asks statx once for the fields an identity needs; a failed call gives a default identity.
 */
#include "folder_identity_at_linux.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "statx_identity_linux.h"

namespace kestrane::testing {

FolderIdentity IdentityAt(const NativeString& path) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kIdentityFields, &st) != 0) return {};
    return IdentityOf(st);
}

}  // namespace kestrane::testing
