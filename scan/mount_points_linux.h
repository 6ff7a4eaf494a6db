// The folders where file systems are mounted (/proc/self/mountinfo) and where they
// are to be mounted at boot (/etc/fstab), from the text of those tables. Paths are
// absolute, without a final "/" (the root is "/"), with the tables' octal escapes
// ("\040" for a space) undone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrane {

std::vector<std::string> MountPointsInMountInfo(std::string_view text);
std::vector<std::string> MountPointsInFstab(std::string_view text);

// The whole text of a small file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kestrane
