#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform_console.h"
#include "stop_flag.h"

namespace kestrane {

void WriteResult(std::FILE* out, NativeStringView path, char terminator) {
    std::fwrite(path.data(), 1, path.size(), out);
    std::fputc(terminator, out);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void IgnoreClosedOutput() { std::signal(SIGPIPE, SIG_IGN); }

void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = [](int) { StopFlag.store(1, std::memory_order_relaxed); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace kestrane
