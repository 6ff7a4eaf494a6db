// The little the command-line scanner needs from the console, per platform.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "native_string.h"

namespace kestrane {

// Writes `path` to standard output as the platform stores it (bytes on POSIX),
// followed by `terminator`.
void WriteResult(std::FILE* out, NativeStringView path, char terminator);

bool StderrIsTerminal();
int TerminalColumns();  // 80 when unknown

// Makes a write to a pipe nobody reads fail (EPIPE) instead of ending the
// program (POSIX's SIGPIPE); nothing to do where no such signal exists.
void IgnoreClosedOutput();

// Sets StopFlag when the user interrupts (Ctrl+C), so the scan ends cleanly.
void StopOnInterrupt();

}  // namespace kestrane
