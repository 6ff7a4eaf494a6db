// Opening folders by paths of any length. The kernel refuses a path of PATH_MAX
// bytes or more in one call, so a longer path is walked in pieces, each opened
// relative to the folder before it.
#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// Opens the folder `path` (absolute or relative to the working folder) for listing.
// Returns a descriptor, or -1 with errno set.
int OpenFolderAnyLength(std::string_view path);

// Opens the folder that holds the last component of `path` and puts that component,
// without trailing separators, into `leaf`. Returns a descriptor (AT_FDCWD-free: a
// real one that the caller closes), or -1 with errno set.
int OpenParentAnyLength(std::string_view path, std::string& leaf);

}  // namespace kestrane
