// Runs a program with arguments (no shell) and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace kestrane::testing {

struct ProgramRun {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
};

// With `stderrOnTerminal`, standard error is a pseudo-terminal, as when a person
// runs the program; otherwise both streams are pipes.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      bool stderrOnTerminal = false);

}  // namespace kestrane::testing
