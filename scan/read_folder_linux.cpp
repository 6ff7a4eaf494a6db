#include "read_folder_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

int OpenChildFolder(int parentFd, const char* name) {
    return openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void ReadOpenFolder(int fd, dev_t parentDevice, std::vector<char>& buffer, FolderEntries& out,
                    FolderRead& read, const KeepReading& keepReading) {
    out.clear();
    read = FolderRead{};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        read.error = errno;
        close(fd);
        return;
    }
    read.id = {st.st_dev, st.st_ino};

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

    // The descriptor is needed again only to open subfolders, or to ask what is
    // mounted here when the folder lies on a device of its own.
    const bool keep = read.error == 0 && (read.hasSubfolders || st.st_dev != parentDevice);
    if (keep) {
        read.fd = fd;
    } else {
        close(fd);
    }
}

void ReadChildFolder(int parentFd, const char* name, dev_t parentDevice, std::vector<char>& buffer,
                     FolderEntries& out, FolderRead& read, const KeepReading& keepReading) {
    const int fd = OpenChildFolder(parentFd, name);
    if (fd < 0) {
        out.clear();
        read = FolderRead{};
        read.error = errno;
        return;
    }
    ReadOpenFolder(fd, parentDevice, buffer, out, read, keepReading);
}

}  // namespace kestrane
