// Text for people, derived from a native path. Never used to reach the disk.
#pragma once

#include <string>

#include "native_string.h"

namespace kestrane {

// UTF-8 for display: bytes that are not valid UTF-8 (POSIX) or unpaired surrogates
// (Windows) become U+FFFD.
std::string DisplayUtf8(NativeStringView text);

}  // namespace kestrane
