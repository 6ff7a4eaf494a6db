#include "run_program_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace kestrane::testing {
namespace {

void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else {  // end of file, or EIO once a terminal's last writer has gone
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Where the main thread of `pid` sleeps in the kernel ("anon_pipe_write" or
// "pipe_write" in a write to a full pipe); "0" or nothing where the system does
// not tell.
std::string KernelWaitOf(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where;
}

using Clock = std::chrono::steady_clock;

// Waits until `pid` has filled the pipe `outFd` and waits to write more (or a
// minute has gone by). True when it ended before that, with its wait status in
// `status`.
bool WaitUntilOutputFull(pid_t pid, int outFd, int& status) {
    const int capacity = fcntl(outFd, F_GETPIPE_SZ);
    const auto until = Clock::now() + std::chrono::minutes(1);
    std::optional<Clock::time_point> fullSince;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;  // it never filled the pipe
        const std::string where = KernelWaitOf(pid);
        if (where.find("pipe_write") != std::string::npos) break;
        // Not told where it waits: a pipe about full for a while has a writer
        // waiting (small writes leave a little room in each page of the pipe).
        int unread = 0;
        if ((where.empty() || where == "0") && ioctl(outFd, FIONREAD, &unread) == 0 && unread >= capacity / 2) {
            if (!fullSince) fullSince = Clock::now();
            if (Clock::now() - *fullSince > std::chrono::milliseconds(200)) break;
        }
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Sends SIGINT once `pid` has filled the pipe `outFd` and waits to write more,
// and waits for it to end while nobody reads. True when it ended within a minute,
// with its wait status in `status`.
bool InterruptWhenOutputFull(pid_t pid, int outFd, int& status) {
    if (WaitUntilOutputFull(pid, outFd, status)) return true;
    kill(pid, SIGINT);
    const auto ended = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < ended) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      bool stderrOnTerminal) {
    ProgramSetup setup;
    setup.stderrOnTerminal = stderrOnTerminal;
    return RunProgram(program, args, setup);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramSetup& setup) {
    const bool stderrOnTerminal = setup.stderrOnTerminal;
    int outPipe[2];
    int errEnds[2];  // [0] read by us, [1] given to the child
    if (setup.stdoutOnTerminal) {
        if (openpty(&outPipe[0], &outPipe[1], nullptr, nullptr, nullptr) != 0) return {};
    } else if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return {};
    }
    if (stderrOnTerminal) {
        if (openpty(&errEnds[0], &errEnds[1], nullptr, nullptr, nullptr) != 0) return {};
    } else if (pipe2(errEnds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    if (setup.stdoutClosedEarly) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    const int fileOut = setup.stdoutFile.empty()
                            ? -1
                            : open(setup.stdoutFile.c_str(), (setup.stdoutReadOnly ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileOut >= 0 ? fileOut : outPipe[1], STDOUT_FILENO);
        dup2(errEnds[1], STDERR_FILENO);
        if (setup.stdoutClosed) close(STDOUT_FILENO);
        // Nothing else of the test's process, or of whatever started it, is handed
        // on: under a descriptor limit every descriptor counts.
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
        if (setup.ignoreSigpipe) signal(SIGPIPE, SIG_IGN);
        if (setup.maxDescriptors > 0) {
            const rlimit limit{static_cast<rlim_t>(setup.maxDescriptors), static_cast<rlim_t>(setup.maxDescriptors)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        if (setup.maxAddressSpace > 0) {
            const rlimit limit{static_cast<rlim_t>(setup.maxAddressSpace), static_cast<rlim_t>(setup.maxAddressSpace)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (fileOut >= 0) close(fileOut);
    close(outPipe[1]);
    close(errEnds[1]);
    ProgramRun run;
    int status = 0;
    bool ended = false;
    if (setup.interruptWhenOutputFull) {
        ended = InterruptWhenOutputFull(pid, outPipe[0], status);
        run.stillRunningAfterInterrupt = !ended;
    } else if (setup.closeOutputWhenFull) {
        ended = WaitUntilOutputFull(pid, outPipe[0], status);
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    Drain(outPipe[0], errEnds[0], run.out, run.err);
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(errEnds[0]);
    if (!ended) waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace kestrane::testing
