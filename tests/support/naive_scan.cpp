#include "naive_scan.h"

#include <algorithm>

#include "folder_is_empty.h"
#include "path_rules.h"
#include "search_rec.h"

namespace kestrane::testing {
namespace {

void Scan(const NativeString& path, std::vector<NativeString>& found) {
    const NativeString base = WithTrailingSeparator(path);
    TSearchRec rec;
    if (OpenListing(base + KESTRANE_NATIVE("*.*"), faAnyFile, rec) != 0) return;
    do {
        const bool enter = (rec.Attr & faDirectory) != 0 && (rec.Attr & faReparsePoint) == 0;
        if (enter && !IsDotEntry(rec.Name)) Scan(base + rec.Name, found);
        if (std::find(found.begin(), found.end(), base) == found.end() && FolderIsEmpty(base)) {
            found.push_back(base);
        }
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
}

}  // namespace

std::vector<NativeString> NaiveEmptyFolders(NativeStringView startPath) {
    std::vector<NativeString> found;
    Scan(NativeString(startPath), found);
    return found;
}

}  // namespace kestrane::testing
