// Text for people, derived from a native path. Never used to reach the disk.
#pragma once

#include <string>

#include "native_string.h"

namespace kestrane {

// UTF-8 for display: bytes that are not valid UTF-8 (POSIX) or unpaired surrogates
// (Windows) become U+FFFD.
std::string DisplayUtf8(NativeStringView text);

// Where a name must stay on one line and show every character it holds (the
// window's list, log and status texts), a control character is shown as an
// escape, in ASCII, which every font can draw: "\n", "\t" and "\r" for newline,
// tab and carriage return, "\xHH" for any other of U+0000-U+001F and for U+007F,
// "\uHHHH" for the C1 controls U+0080-U+009F and the line and paragraph separators
// U+2028 and U+2029. Other UTF-16 code units are shown as they are: for them
// NeedsOneLineEscape is false and OneLineEscape empty.
// Inline: the window asks it of every character of every path it shows.
constexpr bool NeedsOneLineEscape(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}
std::string OneLineEscape(char16_t unit);

}  // namespace kestrane
