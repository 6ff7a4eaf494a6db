/*
 * Passes the arguments after the program name on as stored and returns the scanner's exit status.
 */
#include <vector>

#include "scanner.h"

int main(int argc, char** argv) {
    std::vector<kestrane::NativeString> args(argv + 1, argv + argc);
    return kestrane::RunScanner(args);
}
