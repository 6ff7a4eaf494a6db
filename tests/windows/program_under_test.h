// The built kestrane-scan.exe that these tests examine and run. The tests run in
// the folder that holds it.
#pragma once

#include <windows.h>

#include <string>

namespace kestrane {

inline std::wstring ProgramUnderTest() {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(L"kestrane-scan.exe", MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : std::wstring(L"kestrane-scan.exe");
}

}  // namespace kestrane
