// Runs a program with arguments (no shell) and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace kestrane::testing {

struct ProgramRun {
    int exitCode = -1;  // 128 + signal when killed
    // With ProgramSetup::interruptWhenOutputFull: the program had not ended a
    // minute after SIGINT, while its output was still unread.
    bool stillRunningAfterInterrupt = false;
    std::string out;
    std::string err;
};

// With `stderrOnTerminal`, standard error is a pseudo-terminal, as when a person
// runs the program; otherwise both streams are pipes.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      bool stderrOnTerminal = false);

// How the program is started, beyond its arguments.
struct ProgramSetup {
    bool stderrOnTerminal = false;
    bool stdoutOnTerminal = false;  // standard output is a pseudo-terminal (which ends lines with "\r\n")
    std::string stdoutFile;       // standard output goes to this file (such as /dev/full)
    bool stdoutClosedEarly = false;  // a pipe nobody reads: closed before the program starts
    bool stdoutClosed = false;    // no standard output at all, as `>&-`
    bool stdoutReadOnly = false;  // stdoutFile is opened for reading only, as `1<FILE`
    bool ignoreSigpipe = false;   // SIGPIPE ignored, as some shells and services leave it
    long maxDescriptors = 0;      // RLIMIT_NOFILE, as `ulimit -n`, when not 0
    long maxAddressSpace = 0;     // RLIMIT_AS in bytes, as `ulimit -v`, when not 0
    // Standard output is a pipe that nobody reads until the program has filled it
    // and waits to write more; then it gets SIGINT (a reader that pauses, such as
    // a pager, and the user pressing Ctrl+C), and the pipe is read only once it
    // has ended, or a minute later.
    bool interruptWhenOutputFull = false;
    // Standard output is a pipe that nobody reads until the program has filled it
    // and waits to write more; then its reader goes away unread (a pager quit).
    bool closeOutputWhenFull = false;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramSetup& setup);

}  // namespace kestrane::testing
