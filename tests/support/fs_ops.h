// The few file-system calls the test fixture needs, per platform, for paths of any
// length. Test code builds its trees through these, never through POSIX calls
// directly, so that the same tests run on Windows.
#pragma once

#include <string_view>

#include "native_string.h"

namespace kestrane::testing {

// A relative path written with "/" in UTF-8, in the platform's form. On POSIX the
// bytes pass through unchanged, so a test may use names that are not valid UTF-8.
NativeString NativeFromUtf8(std::string_view relative);

// A new, empty folder under the system's temporary folder.
NativeString MakeTempRoot();

// Each returns 0 or the platform's error code.
int MakeFolder(const NativeString& path);
int MakeFile(const NativeString& path, std::string_view content);
int MakeFolderLink(const NativeString& path, const NativeString& target);
int RemoveFile(const NativeString& path);  // a file or a link

// Whether this process can make symbolic links (Windows needs a privilege for it).
bool CanMakeLinks();

}  // namespace kestrane::testing
