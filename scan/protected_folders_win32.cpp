// The Windows rules. A candidate's full path is the start folder's full path,
// worked out once, followed by the names below it. Mounted volumes need no rule
// of their own: a folder where one is mounted is a reparse point, which the walk
// never enters nor lists.
#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "protected_folders.h"
#include "protected_paths_win32.h"
#include "result_index.h"

namespace kestrane {
namespace {

constexpr std::array<std::wstring_view, 2> kRootFolders = {L"System Volume Information", L"$Recycle.Bin"};

// "\\?\C:\x" is "C:\x", and "\\?\UNC\server\share" is "\\server\share".
std::wstring WithoutVerbatimPrefix(std::wstring_view path) {
    if (path.substr(0, 8) == L"\\\\?\\UNC\\") return L"\\\\" + std::wstring(path.substr(8));
    if (path.substr(0, 4) == L"\\\\?\\" && path.size() >= 6 && path[5] == L':') {
        return std::wstring(path.substr(4));
    }
    return std::wstring(path);
}

// The length of the root of `path`: "C:\", "\\server\share\", "\\?\Volume{...}\".
std::size_t RootLength(std::wstring_view path) {
    if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
    std::size_t components = 0;
    std::size_t from = 0;
    if (path.substr(0, 4) == L"\\\\?\\" || path.substr(0, 4) == L"\\\\.\\") {
        components = 1;  // the volume's name
        from = 4;
    } else if (path.substr(0, 2) == L"\\\\") {
        components = 2;  // server and share
        from = 2;
    } else {
        return path.empty() || path[0] != L'\\' ? 0 : 1;
    }
    std::size_t end = from;
    for (std::size_t k = 0; k < components; ++k) {
        const std::size_t slash = path.find(L'\\', end);
        if (slash == std::wstring_view::npos) return path.size();
        end = slash + 1;
    }
    return end;
}

std::wstring FullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

std::wstring MachineSystemRoot() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD length = GetEnvironmentVariableW(L"SystemRoot", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        length = GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0 || length >= buffer.size()) return {};
    }
    return std::wstring(buffer.data(), length);
}

}  // namespace

bool IsProtectedWindowsPath(std::wstring_view fullPath, std::wstring_view systemRoot) {
    std::wstring path = ResultKey(WithoutVerbatimPrefix(fullPath));
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    const std::size_t root = RootLength(path);
    if (root == 0) return false;  // not a full path: nothing to go by
    if (path.size() <= root) return true;

    const std::wstring_view below = std::wstring_view(path).substr(root, path.size() - root - 1);
    if (below.find(L'\\') == std::wstring_view::npos) {
        for (std::wstring_view name : kRootFolders) {
            if (below == ResultKey(name)) return true;
        }
    }
    if (!systemRoot.empty()) {
        std::wstring windows = ResultKey(WithoutVerbatimPrefix(systemRoot));
        if (windows.back() != L'\\') windows.push_back(L'\\');
        if (RootLength(windows) < windows.size() && path.compare(0, windows.size(), windows) == 0) return true;
    }
    return false;
}

struct ProtectedFolders::State {
    std::wstring startBase;
    std::wstring systemRootGiven;
    bool prepared = false;
    std::wstring start;  // full path, with its final separator
    std::wstring systemRoot;
    std::wstring scratch;
};

// Nothing here takes long to read: `whileReading` is never needed.
ProtectedFolders::ProtectedFolders(const ProtectionSources& sources, NativeStringView startBase,
                                   std::function<void()>)
    : state_(std::make_unique<State>()) {
    state_->startBase.assign(startBase);
    state_->systemRootGiven = sources.systemRoot;
}

ProtectedFolders::~ProtectedFolders() = default;

bool ProtectedFolders::isProtected(NativeStringView folder, const CandidateFacts&) {
    State& s = *state_;
    if (!s.prepared) {
        s.prepared = true;
        s.start = FullPathOf(s.startBase);
        if (s.start.empty() || s.start.back() != L'\\') s.start.push_back(L'\\');
        s.systemRoot = s.systemRootGiven.empty() ? MachineSystemRoot() : s.systemRootGiven;
    }
    s.scratch = s.start;
    s.scratch.append(folder.substr(std::min(s.startBase.size(), folder.size())));
    return IsProtectedWindowsPath(s.scratch, s.systemRoot);
}

}  // namespace kestrane
