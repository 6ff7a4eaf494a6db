#include <windows.h>

#include <cstdlib>
#include <vector>

#include "scanner.h"

namespace {

UINT originalOutputCodePage = 0;

void RestoreOutputCodePage() { SetConsoleOutputCP(originalOutputCodePage); }

bool IsConsole(DWORD stdHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

// Everything the scanner prints is UTF-8; a console shows it as such only while
// its output code page is UTF-8. The user's code page comes back at exit.
void UseUtf8Console() {
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
    const UINT current = GetConsoleOutputCP();
    if (current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    originalOutputCodePage = current;
    std::atexit(RestoreOutputCodePage);
}

}  // namespace

// The UTF-16 entry point: arguments reach the scan exactly as the system holds
// them, whatever the console's code page.
int wmain(int argc, wchar_t** argv) {
    UseUtf8Console();
    std::vector<kestrane::NativeString> args(argv + 1, argv + argc);
    return kestrane::RunScanner(args);
}
