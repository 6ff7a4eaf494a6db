#include "read_folder_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "path_rules.h"
#include "statx_identity_linux.h"
#include "subvolumes_linux.h"

namespace kestrane {
namespace {

// Entries read between two questions to KeepReading.
constexpr std::size_t kEntriesBetweenChecks = 8192;

// "." or "..", asked of a listing's NUL-terminated name.
bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The length of a getdents64 record's name, without a pass over the name: the
// kernel pads each record to a multiple of 8 bytes after the name's NUL, so the
// NUL lies in the record's last 8 bytes, which are read as one word (the bytes of
// the record's header among them, in the shortest records, count as non-zero).
std::size_t NameLength(const dirent64* entry) {
    constexpr std::size_t kNameAt = offsetof(dirent64, d_name);
    const std::size_t length = entry->d_reclen;
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= kNameAt + 1 && length >= 8) {
            const std::size_t tailAt = length - 8;
            std::uint64_t tail;
            std::memcpy(&tail, reinterpret_cast<const char*>(entry) + tailAt, sizeof tail);
            if (tailAt < kNameAt) tail |= (std::uint64_t{1} << (8 * (kNameAt - tailAt))) - 1;
            // The lowest byte flagged is the first zero byte: a borrow only carries
            // upwards from a zero byte.
            const std::uint64_t zeros = (tail - 0x0101010101010101u) & ~tail & 0x8080808080808080u;
            if (zeros != 0) return tailAt + static_cast<std::size_t>(std::countr_zero(zeros)) / 8 - kNameAt;
        }
    }
    return strnlen(entry->d_name, length > kNameAt ? length - kNameAt : 0);
}

// A folder that may be read but not searched is not taken for an empty one.
bool Searchable(int fd, const ReadScratch& scratch) {
    return scratch.options.searchAlwaysAllowed || faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Set once openat2 turns out to be missing (kernels before 5.6) or refused.
std::atomic<bool> noOpenat2{false};

// Opens `name` in `parentFd` as a folder, never through a link. `sameMount` tells
// whether it is known to lie on the parent's mount: then no pseudo file system
// and no bind mount starts there.
UniqueFd OpenChildFolderNoting(int parentFd, const char* name, bool& sameMount, bool& crossed) {
    sameMount = false;
    crossed = false;
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_NO_XDEV;
        const int fd = static_cast<int>(syscall(SYS_openat2, parentFd, name, &how, sizeof how));
        if (fd >= 0) {
            sameMount = true;
            return UniqueFd(fd);
        }
        if (errno == ENOSYS || errno == EPERM) {
            noOpenat2.store(true, std::memory_order_relaxed);
        } else if (errno != EXDEV) {
            return UniqueFd();
        } else {
            crossed = true;
        }
    }
    return UniqueFd(openat(parentFd, name, kFolderFlags));
}

}  // namespace

bool IsResourceShortage(int error) { return IsDescriptorShortage(error) || error == ENOMEM; }

bool MaySearchAnyFolder() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const auto has = [&data](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
    return has(CAP_DAC_READ_SEARCH) || has(CAP_DAC_OVERRIDE);
}

UniqueFd OpenChildFolder(int parentFd, const char* name) { return UniqueFd(openat(parentFd, name, kFolderFlags)); }

bool IdentifyFolder(int fd, FileId& id) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO, &st) != 0) return false;
    id = FileIdOf(IdentityOf(st));
    return true;
}

bool IdentifyFolder(int fd, FolderIdentity& identity) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, kIdentityFields, &st) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

namespace {

// The identity of the open folder `fd`, from what is known of it already or else
// from the descriptor itself: no path is looked up again.
FolderIdentity IdentityOf(int fd, const FolderRead& read) {
    if (read.identity.known) return read.identity;
    FolderIdentity identity;
    if (!IdentifyFolder(fd, identity)) return {};
    return identity;
}

}  // namespace

void ReadOpenFolder(UniqueFd fd, bool sameMount, ReadScratch& scratch, FolderEntries& out,
                    FolderRead& read, const KeepReading& keepReading) {
    out.clear();
    read = FolderRead{};
    if (!sameMount) {
        if (!IdentifyFolder(fd.get(), read.identity)) {
            read.identity = {};
            read.error = errno;
            return;
        }
    }

    bool complete = false;
    bool onlyFolders = true;  // nothing but folders: empty, or perhaps holding only empty folders
    bool onlyDots = true;     // nothing but "." and ".."
    const bool keepFileNames = scratch.options.keepFileNames;
    std::size_t entriesRead = 0;
    std::size_t nextCheck = kEntriesBetweenChecks;
    std::vector<char>& buffer = scratch.buffer;
    for (;;) {
        const ssize_t n = getdents64(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            read.error = errno;
            break;
        }
        if (n == 0) {
            complete = true;
            break;
        }
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += entry->d_reclen;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {  // some file systems do not say
                struct stat child {};
                isFolder = fstatat(fd.get(), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(child.st_mode);
            }
            ++entriesRead;
            if (!isFolder) {
                if (onlyDots && !IsDotName(entry->d_name)) onlyDots = false;
                if (!onlyFolders && !keepFileNames) continue;  // the first file stands for all
                onlyFolders = false;
            } else if (!IsDotName(entry->d_name)) {
                read.hasSubfolders = true;
                onlyDots = false;
            } else {
                (entry->d_name[1] == '\0' ? read.selfInode : read.parentInode) = entry->d_ino;
                if (!keepFileNames) continue;  // named only to be shown
            }
            out.add(NativeStringView(entry->d_name, NameLength(entry)), isFolder);
        }
        if (entriesRead >= nextCheck) {
            nextCheck = entriesRead + kEntriesBetweenChecks;
            if (!keepReading()) break;
        }
    }
    if (read.error == 0 && entriesRead == 0) read.error = ENOENT;  // removed while open: nothing to list
    if (read.error == 0) {
        out.setComplete(complete);
        out.setProvesEmpty(complete && onlyDots && Searchable(fd.get(), scratch));
    }
    // An empty folder is a result, and so may be a folder holding only folders (a
    // scan that lists folders holding only empty folders): it carries the identity
    // of the descriptor listed, so that removal can tell it from whatever takes its
    // place later. Folders that hold a file pay nothing for it, nor does a scan
    // whose results are never removed, except on a file system that has subvolumes,
    // where each folder that may be a result is asked whether it roots one.
    const bool mayBeResult = out.provesEmpty() || (out.complete() && onlyFolders);
    if (mayBeResult && (scratch.options.keepIdentities || scratch.subvolumes)) {
        const FolderIdentity identity = IdentityOf(fd.get(), read);
        if (scratch.options.keepIdentities) out.setIdentity(identity);
        // One that cannot be identified (statx on an open descriptor fails only for
        // want of memory) is not told from a folder; with no identity it is never
        // removed either.
        read.subvolumeRoot = scratch.subvolumes && IsSubvolumeRoot(identity);
    }

    // The descriptor is needed again only to open subfolders, or to ask what is
    // mounted here when the folder may lie on a mount of its own.
    const bool keep = read.error == 0 && (read.hasSubfolders || !sameMount);
    if (keep) read.fd = std::move(fd);
}

void ReadChildFolder(int parentFd, const char* name, ReadScratch& scratch,
                     FolderEntries& out, FolderRead& read, const KeepReading& keepReading) {
    bool sameMount = false;
    bool crossed = false;
    UniqueFd fd = OpenChildFolderNoting(parentFd, name, sameMount, crossed);
    if (!fd) {
        out.clear();
        read = FolderRead{};
        read.error = errno;
        return;
    }
    ReadOpenFolder(std::move(fd), sameMount, scratch, out, read, keepReading);
    read.crossed = crossed;
}

}  // namespace kestrane
