// Reading one folder on Linux: open it relative to its parent without following a
// link, identify it, and read its whole listing. Used by the walk's own thread and
// by its read-ahead thread alike; touches nothing shared.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_entries.h"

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

// What reading a folder gave besides its entries.
struct FolderRead {
    int error = 0;   // 0, or why the folder could not be listed
    int fd = -1;     // kept open when the folder has subfolders, or lies on another device
    FileId id;       // known when the folder has subfolders or lies on another mount
    bool idKnown = false;
    bool hasSubfolders = false;
};

// Asked between large pieces of a long listing; false ends the read early.
using KeepReading = std::function<bool()>;

// Reads the folder `fd` to its end into `out` and closes `fd` unless it is still
// needed (see FolderRead::fd). `buffer` is scratch space reused between calls.
// `sameMount` says the folder is known to lie on its parent's mount, on device
// `parentDevice`: then a folder without subfolders is not identified at all, as
// nothing can be reached through it.
void ReadOpenFolder(int fd, dev_t parentDevice, bool sameMount, std::vector<char>& buffer, FolderEntries& out,
                    FolderRead& read, const KeepReading& keepReading);

// Opens `name` in `parentFd` as a folder, never through a link, then reads it.
void ReadChildFolder(int parentFd, const char* name, dev_t parentDevice, std::vector<char>& buffer,
                     FolderEntries& out, FolderRead& read, const KeepReading& keepReading);

// Opens `name` in `parentFd` as a folder, never through a link. -1 with errno set.
int OpenChildFolder(int parentFd, const char* name);

}  // namespace kestrane
