// Text for people, derived from a native path. Never used to reach the disk.
#pragma once

#include <string>

#include "native_string.h"

namespace kestrane {

// UTF-8 for display: bytes that are not valid UTF-8 (POSIX) or unpaired surrogates
// (Windows) become U+FFFD.
std::string DisplayUtf8(NativeStringView text);

// Characters that change how the text around them is laid out rather than show:
// the line and paragraph separators, which end a line, and the bidirectional
// formatting characters (marks, embeddings, overrides, isolates), with which a name
// could show as another, reversed or moved ("\u202Etxt.exe" shows as "exe.txt").
constexpr bool IsLayoutControl(char32_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What a name may not show as it is, in the window or on a terminal: the C0
// controls, DEL, the C1 controls and the layout controls above. All lie in the
// Basic Multilingual Plane, so a UTF-16 code unit can be asked as well.
// Inline: the window asks it of every character of every path it shows.
constexpr bool IsControlCharacter(char32_t c) {
    if (c < 0x7F) return c < 0x20;  // printable ASCII, the common case, in two tests
    return c <= 0x9F || IsLayoutControl(c);
}

// Where a name must stay on one line and show every character it holds (the
// window's list, log and status texts), a control character is shown as an
// escape, in ASCII, which every font can draw: "\n", "\t" and "\r" for newline,
// tab and carriage return, "\xHH" for any other of U+0000-U+001F and for U+007F,
// "\uHHHH" for the others. Other UTF-16 code units are shown as they are: for them
// NeedsOneLineEscape is false and OneLineEscape empty.
constexpr bool NeedsOneLineEscape(char16_t unit) { return IsControlCharacter(unit); }
std::string OneLineEscape(char16_t unit);

}  // namespace kestrane
