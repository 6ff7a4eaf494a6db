#pragma once

#include "native_string.h"

namespace kestrane {

// Removes the folder `path` if, and only if, it is empty: the operating system's own
// remove-empty-folder call decides, so a folder that has gained content since it was
// found is refused. Works on paths of any length. Returns 0 on success, otherwise
// the platform's error code.
//
// The path is resolved as a whole, links in it included: this is for trees the
// caller made itself (the tests' fixture). The window and kestrane-scan remove the
// folders a scan listed with Remover (remove_listed_folder.h), which never follows
// a link below the start folder and checks that the folder is the one listed.
int RemoveEmptyFolder(NativeStringView path);

}  // namespace kestrane
