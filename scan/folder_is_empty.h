#pragma once

#include "native_string.h"

namespace kestrane {

// True when the folder's listing holds nothing but "." and "..". A folder that
// cannot be listed (missing, a file, access denied, a path too long) also gives
// true: callers that must not take an unreadable folder for an empty one rely on
// their own listing instead. A path with or without its final separator gives the
// same result.
bool FolderIsEmpty(NativeStringView path);

}  // namespace kestrane
