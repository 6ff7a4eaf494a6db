// A folder removed and made again at once at the same path, as another program
// could do between a scan and a removal. ext4 and others give the new folder the
// inode of the old one: only its birth time tells them apart.
#pragma once

#include <string>

namespace kestrane::testing {

// Removes the empty folder `path` and makes a new one in its place, after the file
// system's clock has moved past the old one's birth. Empty when the new folder has
// the old one's device and inode and another birth time; otherwise why this file
// system cannot show the case (the test is then skipped).
std::string MakeFolderAgain(const std::string& path);

}  // namespace kestrane::testing
