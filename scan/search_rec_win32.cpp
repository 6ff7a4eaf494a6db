// Win32 folder listing over FindFirstFileExW/FindNextFileW/FindClose: basic
// information only (no short names) and large fetches. The record's handle is the
// find handle itself, so an open record owns nothing else.
#include <windows.h>

#include "long_path_win32.h"
#include "search_rec.h"

namespace kestrane {
namespace {

HANDLE FindHandleOf(const TSearchRec& rec) { return reinterpret_cast<HANDLE>(rec.FindHandle); }

void Fill(TSearchRec& rec, const WIN32_FIND_DATAW& data) {
    rec.Attr = static_cast<std::int32_t>(data.dwFileAttributes);
    rec.Name.assign(data.cFileName);
    rec.FindData.fileId = 0;
    rec.FindData.platformAttributes = data.dwFileAttributes;
}

bool IsReturned(const WIN32_FIND_DATAW& data, std::int32_t excludeAttr) {
    return !IsPassedOver(static_cast<std::int32_t>(data.dwFileAttributes), excludeAttr);
}

// Moves on from the entry in `data` until one passes the filter; 0 or the error.
int SkipPassedOver(HANDLE find, WIN32_FIND_DATAW& data, std::int32_t excludeAttr) {
    while (!IsReturned(data, excludeAttr)) {
        if (!FindNextFileW(find, &data)) return static_cast<int>(GetLastError());
    }
    return 0;
}

}  // namespace

static_assert(sizeof(std::intptr_t) == sizeof(HANDLE));

int OpenListing(NativeStringView pattern, std::int32_t filter, TSearchRec& rec) {
    rec.FindHandle = kNoListing;
    rec.ExcludeAttr = ExcludeAttrFor(filter);
    // Long paths go through the "\\?\" form; the mask is kept apart so that the
    // conversion only ever sees the folder.
    const auto cut = pattern.find_last_of(L"\\/");
    const NativeStringView folder = pattern.substr(0, cut == NativeStringView::npos ? 0 : cut + 1);
    const NativeStringView mask = pattern.substr(folder.size());
    std::wstring path;
    if (!folder.empty()) {
        path = PathForFileCall(folder, mask.size());
        if (path.empty()) return static_cast<int>(ERROR_BAD_PATHNAME);
    }
    path.append(mask);

    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    const int rc = SkipPassedOver(find, data, rec.ExcludeAttr);
    if (rc != 0) {
        FindClose(find);
        return rc;
    }
    rec.FindHandle = reinterpret_cast<std::intptr_t>(find);
    Fill(rec, data);
    return 0;
}

int NextEntry(TSearchRec& rec) {
    if (rec.FindHandle == kNoListing) return static_cast<int>(ERROR_INVALID_HANDLE);
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(FindHandleOf(rec), &data)) return static_cast<int>(GetLastError());
    const int rc = SkipPassedOver(FindHandleOf(rec), data, rec.ExcludeAttr);
    if (rc == 0) Fill(rec, data);
    return rc;
}

void CloseListing(TSearchRec& rec) {
    if (rec.FindHandle == kNoListing) return;
    FindClose(FindHandleOf(rec));
    rec.FindHandle = kNoListing;
}

}  // namespace kestrane
