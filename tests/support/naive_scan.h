// The scan written the plain way, for checking the real one: recursive, one open
// listing per level, an emptiness test by a second listing at every entry, and a
// lookup over the whole list. Slow and limited by path length, but obviously right
// on small trees. Links and other reparse points are not entered. It knows nothing
// of protected folders: trees given to it must hold none.
#pragma once

#include <vector>

#include "native_string.h"

namespace kestrane::testing {

// Every empty folder, in the order the walk enters them.
std::vector<NativeString> NaiveEmptyFolders(NativeStringView startPath);

// Nested mode: every folder whose whole subtree holds nothing but folders (an empty
// folder included), each listed when its call returns, after everything below it.
std::vector<NativeString> NaiveNestedEmptyFolders(NativeStringView startPath);

}  // namespace kestrane::testing
