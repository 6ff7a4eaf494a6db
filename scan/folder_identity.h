// Which folder on the disk a result is: the identity of the folder whose listing
// proved it empty. Removal compares it with what it finds at the path, so that it
// removes that very folder or nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrane {

struct FolderIdentity {
    // Device and inode on POSIX; volume serial number and file index on Windows.
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    // False when the reader could not tell: such a folder is never removed.
    bool known = false;
    // Linux reuses the inode of a removed folder for the next one made, at once:
    // the birth time (nanoseconds) tells them apart where the file system keeps
    // one. Windows needs none: the file index holds a sequence number that changes
    // when a record is reused.
    bool birthKnown = false;
    std::int64_t birth = 0;
};

// Whether `found` is the folder that was `listed`. Birth times count where both
// are known; otherwise a folder made again at once in the place of another, with
// its inode, passes for it.
inline bool SameFolder(const FolderIdentity& listed, const FolderIdentity& found) {
    if (!listed.known || !found.known) return false;
    if (listed.volume != found.volume || listed.file != found.file) return false;
    return !listed.birthKnown || !found.birthKnown || listed.birth == found.birth;
}

// What finds a folder's entry in a table kept by identity: its volume and file
// number (the entry keeps the whole identity, to be compared with SameFolder).
struct FolderKey {
    std::uint64_t volume;
    std::uint64_t file;
    explicit FolderKey(const FolderIdentity& identity) : volume(identity.volume), file(identity.file) {}
    bool operator==(const FolderKey&) const = default;
};

struct FolderKeyHash {
    std::size_t operator()(const FolderKey& key) const {
        return static_cast<std::size_t>(key.file * 0x9E3779B97F4A7C15ull ^ key.volume);
    }
};

}  // namespace kestrane
