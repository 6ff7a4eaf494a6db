// The Windows rules on full paths, apart from how the paths are found, so that
// they can be tried on any path.
#pragma once

#include <string_view>

namespace kestrane {

// Whether the folder at `fullPath` (absolute, with or without the "\\?\" prefix and
// a final separator) is protected: the root of a drive or share, the folders
// "System Volume Information" and "$Recycle.Bin" at such a root, and the Windows
// folder `systemRoot` with everything below it. Names compare without regard to case.
bool IsProtectedWindowsPath(std::wstring_view fullPath, std::wstring_view systemRoot);

}  // namespace kestrane
