// Reading one folder on Linux: open it relative to its parent without following a
// link and read its whole listing, with no other system call in the usual case.
// Used by the walk's own thread and by the read-ahead's readers alike; touches
// nothing shared.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_entries.h"
#include "unique_fd_posix.h"

namespace kestrane {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device);
    }
};

// The device and inode of a folder identified as a result: the two can never
// disagree, as one is taken from the other.
inline FileId FileIdOf(const FolderIdentity& identity) {
    return {static_cast<dev_t>(identity.volume), static_cast<ino_t>(identity.file)};
}

// The device and inode of the open folder `fd`; false with errno set when statx
// fails.
bool IdentifyFolder(int fd, FileId& id);

// The identity of the open folder `fd` as a result (with its birth time), in the
// one call; false with errno set when statx fails.
bool IdentifyFolder(int fd, FolderIdentity& identity);

// Errors that say nothing about the folder but that the machine ran short: the
// scan must not pass the folder over for them.
inline bool IsDescriptorShortage(int error) { return error == EMFILE || error == ENFILE; }
bool IsResourceShortage(int error);  // the above, and the kernel out of memory

// What reading a folder gave besides its entries.
struct FolderRead {
    int error = 0;            // 0, or why the folder could not be listed
    UniqueFd fd;              // kept when the folder has subfolders, or may lie on another mount
    // Known when the folder may lie on another mount than its parent: what a result
    // of this folder carries, and FileIdOf(identity) its device and inode.
    FolderIdentity identity;
    bool hasSubfolders = false;
    bool crossed = false;  // known to lie on another mount than its parent
    bool subvolumeRoot = false;  // the root of a subvolume (subvolumes_linux.h): never a result
    // What the listing's "." and ".." entries name (0 when it has none).
    ino_t selfInode = 0;
    ino_t parentInode = 0;
};

// Asked between large pieces of a long listing; false ends the read early.
using KeepReading = std::function<bool()>;

// What a scan asks of every read, the read-ahead's included.
struct ReadOptions {
    // The scan's user may search every folder it can read: then no folder is asked.
    bool searchAlwaysAllowed = false;
    // Results carry the identity of the folder listed, which removal checks. A scan
    // whose results are only printed does without, and saves a statx per result.
    bool keepIdentities = true;
    // Every file is kept by name, and the dot entries; without, a folder's first
    // file stands for all, and "." and ".." are left out.
    bool keepFileNames = true;
};

// What every read of one scan shares: scratch space and the scan's options.
struct ReadScratch {
    std::vector<char> buffer;
    ReadOptions options;
    // The folder to read lies on a file system that has subvolumes: a folder that
    // may be a result is asked whether it roots one.
    bool subvolumes = false;
};

// Whether this process may search every folder whatever its permissions say
// (CAP_DAC_READ_SEARCH or CAP_DAC_OVERRIDE in effect). Asked once per scan.
bool MaySearchAnyFolder();

// Reads the folder `fd` to its end into `out`; FolderRead::fd keeps `fd` when it may
// still be needed. `sameMount` says the folder is known to lie on its parent's
// mount: then it is not identified, as it can be neither a mount of an ancestor
// nor a pseudo file system, and nothing beyond its listing is asked of it.
void ReadOpenFolder(UniqueFd fd, bool sameMount, ReadScratch& scratch, FolderEntries& out,
                    FolderRead& read, const KeepReading& keepReading);

// Opens `name` in `parentFd` as a folder, never through a link, then reads it.
void ReadChildFolder(int parentFd, const char* name, ReadScratch& scratch,
                     FolderEntries& out, FolderRead& read, const KeepReading& keepReading);

// Opens `name` in `parentFd` as a folder, never through a link. Invalid, errno set,
// on failure.
UniqueFd OpenChildFolder(int parentFd, const char* name);

}  // namespace kestrane
