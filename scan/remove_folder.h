#pragma once

#include "native_string.h"

namespace kestrane {

// Removes the folder `path` if, and only if, it is empty: the operating system's own
// remove-empty-folder call decides, so a folder that has gained content since it was
// found is refused. Works on paths of any length. Returns 0 on success, otherwise
// the platform's error code. Nothing in the program removes anything else.
int RemoveEmptyFolder(NativeStringView path);

}  // namespace kestrane
