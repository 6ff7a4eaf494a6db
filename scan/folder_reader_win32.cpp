// Win32 folder reader: each folder is listed by its full path with
// FindFirstFileExW (basic information, large fetch), read to its end and closed
// before the walk descends, so no handle stays open along the path. Reparse points
// (symbolic links, junctions, mount points) are entries, never folders to enter:
// without them no folder can be reached twice on one path, and the walk ends.
#include <windows.h>

#include "folder_handle_win32.h"
#include "folder_reader.h"
#include "long_path_win32.h"
#include "path_rules.h"

namespace kestrane {
namespace {

constexpr std::wstring_view kMask = L"*.*";

// Entries read between two questions to the ReadControl.
constexpr std::size_t kEntriesBetweenChecks = 8192;

bool IsEnterable(DWORD attributes) { return IsPlainFolder(attributes); }

// The identity of the folder `base` that was just listed. A listing has no
// handle to ask, so the folder is opened right after it; a reparse point found
// there instead is not the folder listed, and gives no identity.
FolderIdentity IdentityOfListed(const NativeString& base) {
    const UniqueHandle folder = OpenFolderHandle(base, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) || !IsPlainFolder(info.dwFileAttributes)) {
        return {};
    }
    return IdentityOf(info);
}

}  // namespace

struct FolderReader::State {
    State(const ReaderSettings& settings, const FolderNameFilter& passOver)
        : settings(settings), passOver(passOver) {}

    const ReaderSettings settings;
    const FolderNameFilter& passOver;
    std::wstring pattern;
    int error = 0;

    bool fail(DWORD code) {
        error = static_cast<int>(code);
        return false;
    }

    bool list(const NativeString& base, FolderEntries& out, ReadControl& control) {
        out.clear();
        pattern = PathForFileCall(base, kMask.size());
        if (pattern.empty()) return fail(ERROR_BAD_PATHNAME);
        pattern += kMask;

        WIN32_FIND_DATAW data;
        const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
        // A drive root that holds nothing has not even the dot entries: there is
        // nothing to list, exactly as for a folder that cannot be opened.
        if (find == INVALID_HANDLE_VALUE) return fail(GetLastError());

        bool complete = false;
        bool onlyDotEntries = true;
        bool onlyFolders = true;
        std::size_t entriesRead = 0;
        std::size_t nextCheck = kEntriesBetweenChecks;
        for (;;) {
            const std::wstring_view name(data.cFileName);
            const bool enterable = IsEnterable(data.dwFileAttributes);
            const bool dotEntry = IsDotEntry(name);
            if (!dotEntry) onlyDotEntries = false;
            // Without file names, a folder's first file stands for all of them, and
            // the dot entries, never entered, are left out.
            if (settings.keepFileNames || (!dotEntry && (enterable || onlyFolders))) out.add(name, enterable);
            if (!enterable) onlyFolders = false;
            if (++entriesRead >= nextCheck) {
                nextCheck = entriesRead + kEntriesBetweenChecks;
                if (!control.keepReading()) break;
            }
            if (!FindNextFileW(find, &data)) {
                // Any other failure ends the listing early: what was read is
                // visited, but it proves nothing about emptiness.
                complete = GetLastError() == ERROR_NO_MORE_FILES;
                break;
            }
        }
        FindClose(find);
        out.setComplete(complete);
        out.setProvesEmpty(complete && onlyDotEntries);
        // An empty folder, or one holding only folders (a scan that lists folders
        // holding only empty folders), may be a result: it carries its identity, so
        // that removal can tell it from whatever takes its place later.
        if (settings.keepIdentities && (out.provesEmpty() || (complete && onlyFolders))) {
            out.setIdentity(IdentityOfListed(base));
        }
        out.passOver(passOver);
        return true;
    }
};

// Listings are read by handle-free calls one folder at a time; there is no read-ahead
// thread on this platform.
FolderReader::FolderReader(const ReaderSettings& settings, const FolderNameFilter& passOver)
    : state_(std::make_unique<State>(settings, passOver)) {}

FolderReader::~FolderReader() = default;

bool FolderReader::enterStart(const NativeString& base, FolderEntries& out, ReadControl& control) {
    return state_->list(base, out, control);
}

bool FolderReader::enterChild(NativeStringView, const NativeString& base, FolderEntries& out,
                              ReadControl& control) {
    return state_->list(base, out, control);
}

// Nothing is held open between listings.
void FolderReader::leave() {}

int FolderReader::lastError() const { return state_->error; }

}  // namespace kestrane
