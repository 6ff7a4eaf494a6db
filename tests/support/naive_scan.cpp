/*
 * Finds empty folders by plain recursion, without any care for speed. One walk collects folders
 * that are empty themselves; the other also collects those that hold only such folders, adding
 * children before their parent. Both record paths with a trailing separator, each once.
 */
#include "naive_scan.h"

#include <algorithm>

#include "folder_is_empty.h"
#include "path_rules.h"
#include "search_rec.h"

namespace kestrane::testing {
namespace {

// Links are not entered, so a junction back to a parent cannot cause endless recursion.
bool IsEnterable(const TSearchRec& rec) {
    return (rec.Attr & faDirectory) != 0 && (rec.Attr & faReparsePoint) == 0;
}

void Scan(const NativeString& path, std::vector<NativeString>& found) {
    const NativeString base = WithTrailingSeparator(path);
    TSearchRec rec;
    if (OpenListing(base + KESTRANE_NATIVE("*.*"), faAnyFile, rec) != 0) return;
    do {
        if (IsEnterable(rec) && !IsDotEntry(rec.Name)) Scan(base + rec.Name, found);
        // The check runs for every entry, so an empty folder that lists both "." and ".." would be
        // added twice without the search.
        if (std::find(found.begin(), found.end(), base) == found.end() && FolderIsEmpty(base)) {
            found.push_back(base);
        }
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
}

// Returns whether the folder holds nothing but folders that do the same.
bool ScanNested(const NativeString& path, std::vector<NativeString>& found) {
    const NativeString base = WithTrailingSeparator(path);
    TSearchRec rec;
    // A folder that cannot be listed counts as not empty, which also rules out its parents.
    if (OpenListing(base + KESTRANE_NATIVE("*.*"), faAnyFile, rec) != 0) return false;
    bool onlyEmptyFolders = true;
    bool hasSubfolders = false;
    do {
        if (IsDotEntry(rec.Name)) continue;
        if (!IsEnterable(rec)) {
            onlyEmptyFolders = false;
            continue;
        }
        hasSubfolders = true;
        // The loop goes on after a failure, so that empty folders among the remaining siblings are
        // still found.
        if (!ScanNested(base + rec.Name, found)) onlyEmptyFolders = false;
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
    if (onlyEmptyFolders && !hasSubfolders) onlyEmptyFolders = FolderIsEmpty(base);
    if (onlyEmptyFolders && std::find(found.begin(), found.end(), base) == found.end()) found.push_back(base);
    return onlyEmptyFolders;
}

}  // namespace

std::vector<NativeString> NaiveEmptyFolders(NativeStringView startPath) {
    std::vector<NativeString> found;
    Scan(NativeString(startPath), found);
    return found;
}

std::vector<NativeString> NaiveNestedEmptyFolders(NativeStringView startPath) {
    std::vector<NativeString> found;
    ScanNested(NativeString(startPath), found);
    return found;
}

}  // namespace kestrane::testing
