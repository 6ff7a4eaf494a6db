// The folder listing: open a listing of one folder with a filter, step through its
// entries, close it. Entries come in the platform's own order, dot entries included
// exactly as the platform returns them.
#pragma once

#include <cstdint>

#include "native_string.h"

namespace kestrane {

// Attribute bits of an entry, as the platform reports them.
enum : std::int32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faReparsePoint = 0x400,  // a symbolic link or junction: content, never a way in
};

// The filter that returns every entry: hidden, system and folder entries alike.
inline constexpr std::int32_t faAnyFile = 0x1FF;

// The handle value of a record with no open listing.
inline constexpr std::intptr_t kNoListing = -1;

// What the platform said of the last entry, beyond the fields above.
struct FindRawData {
    std::uint64_t fileId = 0;            // inode number where the platform gives one
    std::uint32_t platformAttributes = 0;  // d_type on POSIX, dwFileAttributes on Windows
};

struct TSearchRec {
    std::int32_t Time = 0;  // not filled: the program never reads it
    std::int64_t Size = 0;  // not filled: the program never reads it
    std::int32_t Attr = 0;
    NativeString Name;
    std::int32_t ExcludeAttr = 0;
    std::intptr_t FindHandle = kNoListing;
    FindRawData FindData;
};

// The attribute bits a listing opened with `filter` passes over: those of hidden,
// system and directory that the filter lacks.
constexpr std::int32_t ExcludeAttrFor(std::int32_t filter) {
    return ~filter & (faHidden | faSysFile | faDirectory);
}

constexpr bool IsPassedOver(std::int32_t attr, std::int32_t excludeAttr) {
    return (attr & excludeAttr) != 0;
}

// Opens a listing of `pattern` (a folder path, its separator, then a name mask such
// as "*.*") and puts its first returned entry into `rec`. Returns 0 on success,
// otherwise the platform's error code with nothing left open (a listing that opens
// but returns nothing gives the platform's "no more files" code).
int OpenListing(NativeStringView pattern, std::int32_t filter, TSearchRec& rec);

// Puts the next returned entry into `rec`: 0, or nonzero when the listing is
// exhausted or fails.
int NextEntry(TSearchRec& rec);

// Releases an open listing; does nothing when none is open.
void CloseListing(TSearchRec& rec);

}  // namespace kestrane
