// Paths in the platform's own form: bytes on POSIX, UTF-16 on Windows.
// A path is never converted for the disk's sake; display text is derived from it
// (display_text.h) and never used to act on the disk.
#pragma once

#include <string>
#include <string_view>

namespace kestrane {

#if defined(_WIN32)
using NativeChar = wchar_t;
#define KESTRANE_NATIVE(text) L##text
inline constexpr NativeChar kSeparator = L'\\';
// Whether the file system tells names apart exactly as their characters differ.
inline constexpr bool kNamesCompareExactly = false;
#else
using NativeChar = char;
#define KESTRANE_NATIVE(text) text
inline constexpr NativeChar kSeparator = '/';
inline constexpr bool kNamesCompareExactly = true;
#endif

using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

}  // namespace kestrane
