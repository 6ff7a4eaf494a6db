// The scan written the plain way, for checking the real one: recursive, one open
// listing per level, an emptiness test by a second listing at every entry, and a
// lookup over the whole list. Slow and limited by path length, but obviously right
// on small trees. Links and other reparse points are not entered.
#pragma once

#include <vector>

#include "native_string.h"

namespace kestrane::testing {

std::vector<NativeString> NaiveEmptyFolders(NativeStringView startPath);

}  // namespace kestrane::testing
