// How kestrane-scan writes each folder it found or removed.
#pragma once

#include <cstdio>
#include <string>

#include "native_string.h"

namespace kestrane {

struct ResultLines {
    char terminator = '\n';  // '\0' with -0
    // Standard output is a terminal, read by a person, and not -0: each path is
    // shown made safe, control characters and layout controls as '?' (a name could
    // otherwise move the cursor, change colours, pass for a line of its own or
    // show reversed) and what is not UTF-8
    // as U+FFFD, as GNU find and ls show names on a terminal. Anywhere else (a
    // pipe, a file) the path goes out as stored, byte for byte.
    bool forTerminal = false;

    // Appends the line for `path` to `out`.
    void append(std::string& out, NativeStringView path) const;
    // Writes the line for `path` to `out`.
    void write(std::FILE* out, NativeStringView path) const;
};

}  // namespace kestrane
