// Text for people, derived from a native path. Never used to reach the disk.
#pragma once

#include <string>

#include "native_string.h"

namespace kestrane {

// UTF-8 for display: bytes that are not valid UTF-8 (POSIX) or unpaired surrogates
// (Windows) become U+FFFD.
std::string DisplayUtf8(NativeStringView text);

// What is shown in place of the UTF-16 code unit `unit` where a name must stay on
// one line and show every character it holds (the window's list, log and status
// texts): a control character U+0000-U+001F or U+007F becomes its symbol from
// the Control Pictures block (a newline U+240A "␊", a tab U+2409 "␉", DEL U+2421
// "␡"); the C1 controls U+0080-U+009F and the line and paragraph separators
// U+2028 and U+2029, which have no symbol, become U+FFFD. Any other unit is itself.
char16_t OneLineForm(char16_t unit);

}  // namespace kestrane
