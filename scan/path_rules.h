// The two rules every caller applies to a folder path.
#pragma once

#include <cstddef>
#include <functional>

#include "native_string.h"

namespace kestrane {

// A path that ends in the separator is returned unchanged; any other path gets one
// appended. The empty path therefore becomes the separator alone: the root.
NativeString WithTrailingSeparator(NativeStringView path);

// "." and "..": the folder itself and its parent, present in every listing except a
// drive root's. They are never entered and never count as content.
inline bool IsDotEntry(NativeStringView name) {
    return name == KESTRANE_NATIVE(".") || name == KESTRANE_NATIVE("..");
}

// Hashes a path for sets and maps of paths that are searched with a view, so that
// a lookup copies nothing (with std::equal_to<>).
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(NativeStringView path) const { return std::hash<NativeStringView>()(path); }
};

}  // namespace kestrane
