// The little the command-line scanner needs from the console, per platform.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "native_string.h"

namespace kestrane {

// Appends `path` to `out` as the platform stores it (bytes on POSIX), followed by
// `terminator`.
void AppendResult(std::string& out, NativeStringView path, char terminator);

// Writes `text`, whole lines each ended by `terminator`, to standard output, past
// the stream's buffer. Where the output is a pipe, no line goes out in part when
// an interrupt breaks off the writing: the lines go in writes the system makes
// whole (on POSIX, up to PIPE_BUF bytes ending with a line; a longer line alone).
// 0, or the errno value of the write that failed; EINTR when the user interrupted.
int WriteLines(std::string_view text, char terminator);

// 0 when standard output can take what the program writes, as far as can be told
// without writing to it: it is open for writing and, where it is a pipe, someone
// still reads it. Otherwise the errno value a write would fail with (EBADF when
// it is closed or open only for reading, EPIPE when nobody reads the pipe). A
// full disk shows only when written to.
int OutputRefusal();

bool StdoutIsTerminal();
bool StderrIsTerminal();
int TerminalColumns();  // 80 when unknown

// Makes a write to a pipe nobody reads fail (EPIPE) instead of ending the
// program (POSIX's SIGPIPE); nothing to do where no such signal exists.
void IgnoreClosedOutput();

// Sets StopFlag when the user interrupts (Ctrl+C), so the scan ends cleanly. On
// POSIX a write to standard output blocked at that moment (a pipe nobody reads)
// is broken off and fails, whichever thread the signal reached.
void StopOnInterrupt();

// Ends the program at once with `status` once standard error is written out.
// What is still buffered for standard output is dropped: the reader of an
// interrupted program may never read it, and waiting for it would keep the
// program from ending.
[[noreturn]] void EndInterrupted(int status);

}  // namespace kestrane
