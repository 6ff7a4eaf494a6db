#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform_console.h"
#include "stop_flag.h"

namespace kestrane {

void AppendResult(std::string& out, NativeStringView path, char terminator) {
    out.append(path);
    out.push_back(terminator);
}

int WriteLines(std::string_view text, char terminator) {
    // Only a pipe or a socket is left with part of a write that an interrupt
    // breaks off; a file takes a block whole, and a terminal gets a line at a time.
    static const bool toPipe = [] {
        struct stat st {};
        return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    }();
    while (!text.empty()) {
        std::size_t size = text.size();
        if (toPipe && size > PIPE_BUF) {
            // The lines that fit in one such write, or else the first line alone.
            std::size_t end = text.rfind(terminator, PIPE_BUF - 1);
            if (end == std::string_view::npos) end = text.find(terminator);
            if (end != std::string_view::npos) size = end + 1;
        }
        const ssize_t written = write(STDOUT_FILENO, text.data(), size);
        if (written < 0) {
            if (errno == EINTR && !StopRequested()) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int OutputRefusal() {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
    // The write end of a pipe whose reader has gone polls as an error.
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0) return EPIPE;
    }
    return 0;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void IgnoreClosedOutput() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// The thread that writes the output: the one that set up the handler.
pthread_t writingThread;

}  // namespace

void StopOnInterrupt() {
    writingThread = pthread_self();
    struct sigaction action {};
    // Without SA_RESTART, so that a write blocked on a full pipe fails (EINTR)
    // instead of going on waiting. The system gives the signal to any thread of
    // the process: one of the scan's own passes it on to the writing thread.
    action.sa_handler = [](int signal) {
        StopFlag.store(1, std::memory_order_relaxed);
        if (!pthread_equal(pthread_self(), writingThread)) pthread_kill(writingThread, signal);
    };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void EndInterrupted(int status) {
    std::fflush(stderr);
    __fpurge(stdout);
    std::_Exit(status);
}

}  // namespace kestrane
