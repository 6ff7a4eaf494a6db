// Whether the start folder of a scan can be removed by the path it was given as.
// The system refuses to remove a folder by a path that ends in "." or "..", and a
// path that names a link reaches the folder only through the link, which is no
// folder to remove. Such a start folder is still walked, but never listed itself:
// the scan offers no folder that removal by the listed path must refuse.
#pragma once

#include "native_string.h"

namespace kestrane {

enum class StartName {
    Own,   // the folder's own name, or a root
    Link,  // a link (or, on Windows, any reparse point) that leads to the folder
    Dots,  // its last component is "." or "..": give the folder's path instead
};

// Trailing separators are not a component of their own: "a/./" ends in ".".
StartName StartNameOf(NativeStringView start);

// Whether what stands at `path` (its trailing separators left out) is itself a
// link, not followed. False when nothing can be looked at there: the scan then reports
// the start as unreadable on its own.
bool NamesLink(NativeStringView path);

}  // namespace kestrane
