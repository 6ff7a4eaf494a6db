// Runs a program with arguments (no shell: each argument reaches the program as
// one, whatever it holds) and collects what it wrote to its two pipes.
#pragma once

#include <string>
#include <vector>

namespace kestrane::testing {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::wstring& program, const std::vector<std::wstring>& args);

// The command line that hands `args` to a program as they are, by the quoting
// rules of the C runtime's argument parser.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace kestrane::testing
