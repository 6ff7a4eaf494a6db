// The fixture's file calls on Windows: wide-character calls on paths of any length.
// Links are symbolic links where the account may make them, otherwise junctions;
// a system that makes neither (Wine) has no links, and tests that need them skip.
#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "fs_ops.h"
#include "long_path_win32.h"
#include "remove_folder.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace kestrane::testing {
namespace {

int LastError() { return static_cast<int>(GetLastError()); }

std::wstring ForCall(const NativeString& path) { return PathForFileCall(path); }

bool IsLink(const NativeString& path) {
    const DWORD attributes = GetFileAttributesW(ForCall(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The layout of REPARSE_DATA_BUFFER for a junction, which user-mode headers lack.
struct MountPointHeader {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};

// A junction at `path` to the folder `target`, relative targets taken from the
// link's own folder, as a symbolic link would take them.
int MakeJunction(const NativeString& path, const NativeString& target) {
    const std::size_t cut = path.find_last_of(L'\\');
    const NativeString relativeTo = cut == NativeString::npos ? NativeString() : path.substr(0, cut + 1);
    const NativeString combined = target.size() > 1 && target[1] == L':' ? target : relativeTo + target;
    std::wstring absolute(32768, L'\0');
    const DWORD n = GetFullPathNameW(combined.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
    if (n == 0 || n >= absolute.size()) return LastError();
    absolute.resize(n);

    const std::wstring substitute = L"\\??\\" + absolute;
    const std::size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const std::size_t pathBytes = substituteBytes + 2 * sizeof(wchar_t);  // both names, terminated; print name empty
    std::vector<BYTE> buffer(sizeof(MountPointHeader) + pathBytes, 0);
    MountPointHeader header{};
    header.tag = IO_REPARSE_TAG_MOUNT_POINT;
    header.dataLength = static_cast<WORD>(sizeof(MountPointHeader) - 8 + pathBytes);
    header.substituteOffset = 0;
    header.substituteLength = static_cast<WORD>(substituteBytes);
    header.printOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
    header.printLength = 0;
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, substitute.c_str(), substituteBytes);

    if (!CreateDirectoryW(ForCall(path).c_str(), nullptr)) return LastError();
    const HANDLE folder = CreateFileW(ForCall(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    int rc = 0;
    DWORD returned = 0;
    if (folder == INVALID_HANDLE_VALUE) {
        rc = LastError();
    } else {
        if (!DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                             nullptr, 0, &returned, nullptr)) {
            rc = LastError();
        }
        CloseHandle(folder);
    }
    if (rc != 0) RemoveEmptyFolder(path);  // the folder made just above
    return rc;
}

// Whether this process can make links at all: one probe, remembered.
bool ProbeLinks() {
    const NativeString root = MakeTempRoot();
    if (root.empty()) return false;
    const NativeString link = root + L"\\probe";
    const bool made = MakeFolderLink(link, L".") == 0;
    if (made) RemoveFile(link);
    RemoveEmptyFolder(root);
    return made;
}

}  // namespace

NativeString NativeFromUtf8(std::string_view relative) {
    if (relative.empty()) return {};
    const int length = static_cast<int>(relative.size());
    NativeString out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, relative.data(), length, nullptr, 0)),
                     L'\0');
    MultiByteToWideChar(CP_UTF8, 0, relative.data(), length, out.data(), static_cast<int>(out.size()));
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

NativeString MakeTempRoot() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const NativeString candidate = NativeString(temp, n) + L"kestrane-test-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

int MakeFolder(const NativeString& path) {
    return CreateDirectoryW(ForCall(path).c_str(), nullptr) ? 0 : LastError();
}

int MakeFile(const NativeString& path, std::string_view content) {
    const HANDLE file = CreateFileW(ForCall(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    DWORD written = 0;
    const bool ok = content.empty() || (WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                                                  &written, nullptr) &&
                                        written == content.size());
    const int rc = ok ? 0 : LastError();
    CloseHandle(file);
    return rc;
}

int MakeFolderLink(const NativeString& path, const NativeString& target) {
    const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // Some systems (Wine) report success without making anything: the link must be
    // seen before it counts as made.
    if (CreateSymbolicLinkW(ForCall(path).c_str(), target.c_str(), flags) && IsLink(path)) return 0;
    return MakeJunction(path, target) == 0 && IsLink(path) ? 0 : static_cast<int>(ERROR_NOT_SUPPORTED);
}

int RemoveFile(const NativeString& path) {
    const std::wstring call = ForCall(path);
    const DWORD attributes = GetFileAttributesW(call.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    // A link to a folder is itself a folder entry: RemoveDirectoryW removes the
    // link and never touches what it points to.
    const bool folderLink = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folderLink) return RemoveDirectoryW(call.c_str()) ? 0 : LastError();
    return DeleteFileW(call.c_str()) ? 0 : LastError();
}

bool CanMakeLinks() {
    static const bool can = ProbeLinks();
    return can;
}

}  // namespace kestrane::testing
