// The identity of what stands at a path now, by the program's own rule (device,
// inode and, where the file system keeps one, birth time, from one statx): what a
// scan would have given a result there. Tests stage results with it.
#pragma once

#include "folder_identity.h"
#include "native_string.h"

namespace kestrane::testing {

// Not followed when `path` is a link. Unknown (never removed) when nothing can be
// looked at there.
FolderIdentity IdentityAt(const NativeString& path);

}  // namespace kestrane::testing
