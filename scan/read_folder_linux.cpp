#include "read_folder_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "path_rules.h"

namespace kestrane {
namespace {

// Entries read between two questions to KeepReading.
constexpr std::size_t kEntriesBetweenChecks = 8192;

bool OnlyDotEntries(const FolderEntries& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!IsDotEntry(entries.nameOf(entries[i]))) return false;
    }
    return true;
}

// A folder that may be read but not searched is not taken for an empty one.
bool Searchable(int fd) { return faccessat(fd, ".", X_OK, AT_EACCESS) == 0; }

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Set once openat2 turns out to be missing (kernels before 5.6) or refused.
std::atomic<bool> noOpenat2{false};

// Opens `name` in `parentFd` as a folder, never through a link. `sameMount` tells
// whether it is known to lie on the parent's mount: then no pseudo file system
// and no bind mount starts there.
int OpenChildFolderNoting(int parentFd, const char* name, bool& sameMount) {
    sameMount = false;
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_NO_XDEV;
        const int fd = static_cast<int>(syscall(SYS_openat2, parentFd, name, &how, sizeof how));
        if (fd >= 0) {
            sameMount = true;
            return fd;
        }
        if (errno == ENOSYS || errno == EPERM) {
            noOpenat2.store(true, std::memory_order_relaxed);
        } else if (errno != EXDEV) {
            return -1;
        }
    }
    return openat(parentFd, name, kFolderFlags);
}

}  // namespace

int OpenChildFolder(int parentFd, const char* name) {
    return openat(parentFd, name, kFolderFlags);
}

// Identifies the open folder `fd`.
bool Identify(int fd, FolderRead& read) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        read.error = errno;
        return false;
    }
    read.id = {st.st_dev, st.st_ino};
    read.idKnown = true;
    return true;
}

namespace {

// The identity of the open folder `fd`, from what is known of it already or else
// from the descriptor itself: no path is looked up again.
FolderIdentity IdentityOf(int fd, const FolderRead& read) {
    FileId id = read.id;
    if (!read.idKnown) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return {};
        id = {st.st_dev, st.st_ino};
    }
    return {static_cast<std::uint64_t>(id.device), static_cast<std::uint64_t>(id.inode), true};
}

}  // namespace

void ReadOpenFolder(int fd, dev_t parentDevice, bool sameMount, std::vector<char>& buffer, FolderEntries& out,
                    FolderRead& read, const KeepReading& keepReading) {
    out.clear();
    read = FolderRead{};
    if (!sameMount && !Identify(fd, read)) {
        close(fd);
        return;
    }

    bool complete = false;
    std::size_t nextCheck = kEntriesBetweenChecks;
    for (;;) {
        const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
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
            const std::string_view name(entry->d_name);
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {  // some file systems do not say
                struct stat child {};
                isFolder = fstatat(fd, entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(child.st_mode);
            }
            if (isFolder && !IsDotEntry(name)) read.hasSubfolders = true;
            out.add(name, isFolder);
        }
        if (out.size() >= nextCheck) {
            nextCheck = out.size() + kEntriesBetweenChecks;
            if (!keepReading()) break;
        }
    }
    if (read.error == 0 && out.empty()) read.error = ENOENT;  // removed while open: nothing to list
    if (read.error == 0) out.setProvesEmpty(complete && OnlyDotEntries(out) && Searchable(fd));
    // An empty folder is a result: it carries the identity of the descriptor listed,
    // so that removal can tell it from whatever takes its place later.
    if (out.provesEmpty()) out.setIdentity(IdentityOf(fd, read));
    // Subfolders will be opened from it, and it must be told apart from the folders
    // above it and found again when its descriptor is given up.
    if (read.error == 0 && read.hasSubfolders && !read.idKnown) Identify(fd, read);

    // The descriptor is needed again only to open subfolders, or to ask what is
    // mounted here when the folder lies on a device of its own.
    const bool keep = read.error == 0 && (read.hasSubfolders || (read.idKnown && read.id.device != parentDevice));
    if (keep) {
        read.fd = fd;
    } else {
        close(fd);
    }
}

void ReadChildFolder(int parentFd, const char* name, dev_t parentDevice, std::vector<char>& buffer,
                     FolderEntries& out, FolderRead& read, const KeepReading& keepReading) {
    bool sameMount = false;
    const int fd = OpenChildFolderNoting(parentFd, name, sameMount);
    if (fd < 0) {
        out.clear();
        read = FolderRead{};
        read.error = errno;
        return;
    }
    ReadOpenFolder(fd, parentDevice, sameMount, buffer, out, read, keepReading);
}

}  // namespace kestrane
