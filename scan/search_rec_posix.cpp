// POSIX folder listing over opendir/readdir. Only the fields the program reads are
// filled: no entry is stat'ed except where the file system does not report its type.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

#include "path_rules.h"
#include "search_rec.h"

namespace kestrane {
namespace {

// What a record's handle points to while its listing is open.
struct OpenFolder {
    DIR* dir;
    std::string mask;
};

OpenFolder* OpenFolderOf(const TSearchRec& rec) { return reinterpret_cast<OpenFolder*>(rec.FindHandle); }

bool MatchesMask(const char* mask, const char* name) {
    const std::string_view m(mask);
    // As on Windows, "*.*" matches every name, names without a dot included.
    if (m == "*" || m == "*.*") return true;
    return fnmatch(mask, name, 0) == 0;
}

std::int32_t AttributesOf(DIR* dir, const dirent& entry) {
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
    }
    std::int32_t attr = 0;
    if (type == DT_DIR) attr |= faDirectory;
    if (type == DT_LNK) attr |= faReparsePoint;
    const std::string_view name(entry.d_name);
    if (name.front() == '.' && !IsDotEntry(name)) attr |= faHidden;
    return attr;
}

// Reads entries until one passes the filter and the mask; fills `rec` with it.
int ReadNextReturned(TSearchRec& rec) {
    DIR* dir = OpenFolderOf(rec)->dir;
    const char* mask = OpenFolderOf(rec)->mask.c_str();
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) return errno != 0 ? errno : ENOENT;
        const std::int32_t attr = AttributesOf(dir, *entry);
        if (IsPassedOver(attr, rec.ExcludeAttr) || !MatchesMask(mask, entry->d_name)) continue;
        rec.Attr = attr;
        rec.Name.assign(entry->d_name);
        rec.FindData.fileId = entry->d_ino;
        rec.FindData.platformAttributes = entry->d_type;
        return 0;
    }
}

}  // namespace

int OpenListing(NativeStringView pattern, std::int32_t filter, TSearchRec& rec) {
    rec.FindHandle = kNoListing;
    rec.ExcludeAttr = ExcludeAttrFor(filter);
    const auto cut = pattern.rfind(kSeparator);
    const std::string folder = cut == NativeStringView::npos ? std::string(".")
                                                             : std::string(pattern.substr(0, cut + 1));
    const std::string mask(cut == NativeStringView::npos ? pattern : pattern.substr(cut + 1));
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return errno;
    rec.FindHandle = reinterpret_cast<std::intptr_t>(new OpenFolder{dir, mask});
    const int rc = ReadNextReturned(rec);
    if (rc != 0) CloseListing(rec);
    return rc;
}

int NextEntry(TSearchRec& rec) {
    if (rec.FindHandle == kNoListing) return EBADF;
    return ReadNextReturned(rec);
}

void CloseListing(TSearchRec& rec) {
    if (rec.FindHandle == kNoListing) return;
    OpenFolder* open = OpenFolderOf(rec);
    closedir(open->dir);
    delete open;
    rec.FindHandle = kNoListing;
}

}  // namespace kestrane
