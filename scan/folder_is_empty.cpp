/*
 * Lists a folder only as far as its first real entry, which settles the answer.
 */
#include "folder_is_empty.h"

#include "path_rules.h"
#include "search_rec.h"

namespace kestrane {

bool FolderIsEmpty(NativeStringView path) {
    const NativeString pattern = WithTrailingSeparator(path) + KESTRANE_NATIVE("*.*");
    TSearchRec rec;
    if (OpenListing(pattern, faAnyFile, rec) != 0) return true;
    bool empty = true;
    do {
        if (!IsDotEntry(rec.Name)) {
            empty = false;
            break;
        }
    } while (NextEntry(rec) == 0);
    // The break above lands here too, so either outcome closes the listing.
    CloseListing(rec);
    return empty;
}

}  // namespace kestrane
