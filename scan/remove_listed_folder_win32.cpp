// Removal on Windows: the folder is opened by its path with the reparse point
// itself opened rather than followed, checked to be the folder listed, and deleted
// through that handle, which the system refuses for a folder that holds anything.
// A link or junction put in for a parent leads to another folder, whose identity
// does not match.
#include <windows.h>

#include "folder_handle_win32.h"
#include "path_rules.h"
#include "remove_listed_folder.h"
#include "removal_times.h"

namespace kestrane {
namespace {

RemovalResult Outcome(RemovalOutcome outcome, DWORD error = 0) { return {outcome, static_cast<int>(error), {}, {}}; }

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

struct Remover::State {
    NativeString base;  // the start folder with its final separator
    TimesBeforeRemoval timesBefore;
    FolderIdentity parent;       // of the run of folders removed last
    FolderIdentity startParent;  // of the start folder, when it went
};

Remover::Remover(NativeStringView start) : state_(std::make_unique<State>()) {
    state_->base = WithTrailingSeparator(start);
}

Remover::~Remover() = default;

RemovalResult Remover::remove(NativeStringView folder, const FolderIdentity& identity) {
    if (folder.compare(0, state_->base.size(), state_->base) != 0) {
        return Outcome(RemovalOutcome::Refused, ERROR_INVALID_PARAMETER);
    }
    if (!identity.known) return Outcome(RemovalOutcome::Changed);

    UniqueHandle handle = OpenFolderHandle(folder, DELETE | FILE_READ_ATTRIBUTES);
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        return IsGone(error) ? Outcome(RemovalOutcome::Gone) : Outcome(RemovalOutcome::Refused, error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) return Outcome(RemovalOutcome::Refused, GetLastError());
    if (!IsPlainFolder(info.dwFileAttributes) || !SameFolder(identity, IdentityOf(info))) {
        return Outcome(RemovalOutcome::Changed);
    }
    // The entry as its parent shows it, while the handle is open: some systems
    // (Wine among them) open what a symbolic link points to even when asked for
    // the link itself, and would delete that.
    const DWORD listed = GetFileAttributesW(FolderPathForOpen(folder).c_str());
    if (listed == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return IsGone(error) ? Outcome(RemovalOutcome::Gone) : Outcome(RemovalOutcome::Refused, error);
    }
    if (!IsPlainFolder(listed)) return Outcome(RemovalOutcome::Changed);

    // The parent's identity, for undo, and its times, which go to timesBefore before
    // the first folder inside it is removed: asked once for each run of folders in
    // one parent. The start folder's own parent is asked alone (it is removed once).
    const bool isStart = folder.size() <= state_->base.size();
    const std::size_t cut = folder.size() < 2 ? NativeStringView::npos : folder.find_last_of(L"\\/", folder.size() - 2);
    const NativeStringView parent = cut == NativeStringView::npos ? NativeStringView{} : folder.substr(0, cut + 1);
    if (isStart || state_->timesBefore.parentChanged(parent)) {
        FolderIdentity& kept = isStart ? state_->startParent : state_->parent;
        kept = FolderIdentity{};
        UniqueHandle held = parent.empty() ? UniqueHandle{} : OpenFolderHandle(parent, FILE_READ_ATTRIBUTES);
        BY_HANDLE_FILE_INFORMATION heldInfo;
        if (held.valid() && GetFileInformationByHandle(held.get(), &heldInfo)) {
            kept = IdentityOf(heldInfo);
            if (!isStart) {
                state_->timesBefore.keep(kept, Ticks(heldInfo.ftLastAccessTime), Ticks(heldInfo.ftLastWriteTime));
            }
        }
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        const DWORD error = GetLastError();
        if (error == ERROR_DIR_NOT_EMPTY) return Outcome(RemovalOutcome::NotEmpty, error);
        if (IsGone(error)) return Outcome(RemovalOutcome::Gone);
        return Outcome(RemovalOutcome::Refused, error);
    }
    // The folder goes when the last handle to it closes: ours, normally.
    handle.reset();

    // Some systems (Wine among them) accept the request for a folder that holds
    // something and then quietly keep it: what is still there was not removed.
    UniqueHandle after = OpenFolderHandle(folder, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION still;
    if (after.valid() && GetFileInformationByHandle(after.get(), &still) && SameFolder(identity, IdentityOf(still))) {
        return Outcome(RemovalOutcome::NotEmpty, ERROR_DIR_NOT_EMPTY);
    }

    RemovalResult removed = Outcome(RemovalOutcome::Removed);
    removed.attributes.bits = info.dwFileAttributes;
    removed.attributes.created = Ticks(info.ftCreationTime);
    removed.attributes.accessed = Ticks(info.ftLastAccessTime);
    removed.attributes.modified = Ticks(info.ftLastWriteTime);
    state_->timesBefore.giveBack(IdentityOf(info), removed.attributes);
    removed.parent = isStart ? state_->startParent : state_->parent;
    return removed;
}

RemovalResult RemoveListedFolder(NativeStringView start, NativeStringView folder, const FolderIdentity& identity) {
    return Remover(start).remove(folder, identity);
}

RefusalKind KindOfRefusal(int error) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return RefusalKind::Permission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return RefusalKind::Busy;
    case ERROR_WRITE_PROTECT:
        return RefusalKind::ReadOnlyFileSystem;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:  // what a file system says of an operation it does not have
        return RefusalKind::NotSupported;
    default:
        return RefusalKind::Other;
    }
}

}  // namespace kestrane
