/*
 * Makes removed folders again on Windows and later puts their times and attributes back.
 * Recreating checks each folder between the start folder and the target, then holds the direct
 * parent open, compares its identity with the expected one, creates the directory and reads the
 * new identity. That identity is handed to noteMade, or an empty one when nothing was restored.
 * finish() needs it later to tell the folder made from another at the same path.
 */
#include <windows.h>

#include "folder_handle_win32.h"
#include "long_path_win32.h"
#include "path_rules.h"
#include "restore_folder.h"

namespace kestrane {
namespace {

// The count goes in unscaled, so ticks must already be in the 100 ns units that FILE_BASIC_INFO
// takes.
LARGE_INTEGER Time(std::int64_t ticks) {
    LARGE_INTEGER time;
    time.QuadPart = ticks;
    return time;
}

// Whether a folder between the start folder `base` and `folder` is gone, or is a
// link or junction now: the folder would then be made somewhere else.
bool ParentsChanged(const NativeString& base, NativeStringView folder) {
    // The base ends in a separator, so `C:\ab\` is no prefix of `C:\abc\`. A path outside the base
    // counts as changed.
    if (folder.compare(0, base.size(), base) != 0) return true;
    std::size_t end = folder.size();
    while (end > base.size() && folder[end - 1] == L'\\') --end;
    // With base `C:\a\` and folder `C:\a\b\c\`, end is 8 and the cuts fall at 6 and 8: only
    // `C:\a\b` is checked, not the folder still to be made.
    for (std::size_t cut = folder.find(L'\\', base.size()); cut != NativeStringView::npos && cut < end;
         cut = folder.find(L'\\', cut + 1)) {
        const std::wstring parent = PathForFileCall(folder.substr(0, cut));
        const DWORD attributes = GetFileAttributesW(parent.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !IsPlainFolder(attributes)) return true;
    }
    return false;
}

// The folder made again at `folder`, in the parent it must be in.
RestoreResult MakeAgain(const NativeString& base, NativeStringView folder, const FolderIdentity& expectedParent) {
    RestoreResult result;
    const std::wstring path = FolderPathForOpen(folder);
    if (path.empty()) {
        result.error = ERROR_BAD_PATHNAME;
        return result;
    }
    if (ParentsChanged(base, folder)) {
        result.outcome = RestoreOutcome::ParentGone;
        return result;
    }
    // The parent, held open without sharing removal while the folder is made in it:
    // it cannot be renamed away or replaced between this check and the making.
    const std::size_t cut = folder.size() < 2 ? NativeStringView::npos : folder.find_last_of(L"\\/", folder.size() - 2);
    // The search skips a final separator: `C:\a\b\` gives `C:\a\`. Keeping the parent's own
    // separator makes `C:\x` yield the root `C:\`, not the drive-relative `C:`.
    const NativeStringView parentPath = cut == NativeStringView::npos ? NativeStringView{} : folder.substr(0, cut + 1);
    const UniqueHandle parent =
        parentPath.empty() ? UniqueHandle{} : OpenFolderHandle(parentPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
    BY_HANDLE_FILE_INFORMATION parentInfo;
    if (!parent.valid() || !GetFileInformationByHandle(parent.get(), &parentInfo)) {
        const DWORD error = parentPath.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
        result.error = static_cast<int>(error);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) result.outcome = RestoreOutcome::ParentGone;
        return result;
    }
    // Asked of the open handle, so another folder that has taken the parent's name is refused even
    // though the walk by path accepted it.
    if (!IsPlainFolder(parentInfo.dwFileAttributes) || !SameFolder(expectedParent, IdentityOf(parentInfo))) {
        result.outcome = RestoreOutcome::ParentGone;
        return result;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        result.error = static_cast<int>(error);
        // A file of that name gives this error too, not just a folder.
        if (error == ERROR_ALREADY_EXISTS) result.outcome = RestoreOutcome::Taken;
        if (error == ERROR_PATH_NOT_FOUND) result.outcome = RestoreOutcome::ParentGone;
        return result;
    }
    const UniqueHandle made = OpenFolderHandle(folder, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info;
    if (!made.valid() || !GetFileInformationByHandle(made.get(), &info)) {
        result.error = static_cast<int>(GetLastError());
        return result;
    }
    result.outcome = RestoreOutcome::Restored;
    result.identity = IdentityOf(info);
    return result;
}

}  // namespace

struct Restorer::State {
    NativeString base;  // the start folder with its final separator
};

Restorer::Restorer(NativeStringView start) : state_(std::make_unique<State>(State{WithTrailingSeparator(start)})) {}

Restorer::~Restorer() = default;

RestoreResult Restorer::recreate(NativeStringView folder, const FolderIdentity& removed,
                                 const FolderIdentity& parentWas) {
    RestoreResult result = MakeAgain(state_->base, folder, expectedParent(parentWas));
    noteMade(removed, result.outcome == RestoreOutcome::Restored ? result.identity : FolderIdentity{});
    return result;
}

// Adding entries to a folder moves its last-write time, so this belongs after its contents are
// back. Returns 0 or a Windows error code.
int Restorer::finish(NativeStringView folder, const FolderIdentity& made, const FolderAttributes& attributes) {
    // The identity check and the write share this handle, so a swap at the path between them
    // cannot redirect the write.
    const UniqueHandle handle = OpenFolderHandle(folder, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
        return static_cast<int>(GetLastError());
    }
    if (!IsPlainFolder(info.dwFileAttributes) || !SameFolder(made, IdentityOf(info))) return ERROR_FILE_NOT_FOUND;
    // ChangeTime stays zero, which tells the system to leave it as it is.
    FILE_BASIC_INFO basic{};
    basic.CreationTime = Time(attributes.created);
    basic.LastAccessTime = Time(attributes.accessed);
    basic.LastWriteTime = Time(attributes.modified);
    basic.FileAttributes = attributes.bits;
    if (!SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic)) {
        return static_cast<int>(GetLastError());
    }
    return 0;
}

}  // namespace kestrane
