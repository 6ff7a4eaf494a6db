#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "display_text.h"
#include "platform_console.h"
#include "stop_flag.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace kestrane {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    StopFlag.store(1, std::memory_order_relaxed);
    return TRUE;
}

}  // namespace

void AppendResult(std::string& out, NativeStringView path, char terminator) {
    // A name may hold an unpaired surrogate, which has no UTF-8 form: it is shown
    // as U+FFFD, the one place where the printed path differs from the disk's.
    out += DisplayUtf8(path);
    out.push_back(terminator);
}

// Written through the stream, flushed at once.
int WriteLines(std::string_view text, char) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// A program started without standard output has no handle behind the stream.
// Whether a pipe is still read shows only when it is written to.
int OutputRefusal() {
    const int fd = _fileno(stdout);
    if (fd < 0) return EBADF;
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2) return EBADF;
    return 0;
}

bool StdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console that can draw the progress line, which moves the cursor with the
// terminal escape sequences that consoles understand since Windows 10.
bool StderrIsTerminal() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(err, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        !SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return false;
    }
    return true;
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

void IgnoreClosedOutput() {}  // a write to a closed pipe fails here without any signal

void StopOnInterrupt() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

// _Exit ends the process without writing out the buffers of the C streams.
void EndInterrupted(int status) {
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace kestrane
