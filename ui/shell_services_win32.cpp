// Windows: the shell opens folders and addresses through ShellExecuteW; Explorer
// selects a folder when given "/e,/select," and its path as one quoted parameter.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "shell_services.h"

namespace {

std::wstring WithoutTrailingSeparators(kestrane::NativeStringView folder) {
    std::wstring path(folder);
    // "C:\" keeps its separator: it names the drive's root.
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// ShellExecuteW answers above 32 when it started something.
bool Launched(HINSTANCE answer) { return reinterpret_cast<INT_PTR>(answer) > 32; }

class DesktopShellServices final : public ShellServices {
public:
    void openFolder(kestrane::NativeStringView folder, ShellFailed failed) override {
        const std::wstring path(folder);
        if (!Launched(ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) failed();
    }

    void showInFileManager(kestrane::NativeStringView folder, ShellFailed failed) override {
        // Windows paths cannot hold a double quote, so quoting keeps the path one
        // parameter whatever else it holds; without its final backslash, which
        // would otherwise escape the closing quote.
        const std::wstring parameters = L"/e,/select,\"" + WithoutTrailingSeparators(folder) + L"\"";
        if (!Launched(ShellExecuteW(nullptr, nullptr, L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL))) {
            failed();
        }
    }

    void openWebAddress(const QString& address, ShellFailed failed) override {
        const std::wstring text = address.toStdWString();
        if (!Launched(ShellExecuteW(nullptr, nullptr, text.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) failed();
    }
};

}  // namespace

std::unique_ptr<ShellServices> CreateDesktopShellServices() {
    return std::make_unique<DesktopShellServices>();
}
