/*
 * Has Windows look up the message, trims its end, and falls back to the number.
 */
#include <windows.h>

#include <string>

#include "system_error_text.h"

namespace kestrane {

NativeString SystemErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // On failure the length is 0 and the pointer still null, which the constructor must not get.
    NativeString message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.')) {
        message.pop_back();
    }
    // With no system message for it, code 70000 gives "error 70000".
    if (message.empty()) message = L"error " + std::to_wstring(code);
    return message;
}

}  // namespace kestrane
