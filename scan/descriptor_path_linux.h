// The folders from a walk's start down to where it is now, each with its
// descriptor while subfolders remain to be opened from it. Subfolders are opened
// relative to their parent and never through a link. At most a budget of
// descriptors stays open; a parent whose descriptor was given up is opened again
// from the nearest open ancestor, one component at a time, each checked to be the
// folder that was listed. A folder already on the path (a bind mount of its own
// ancestor) and a folder where a pseudo file system is mounted are refused. Only
// when descriptors run short is the first folder given up too, and then opened
// again by its path.
//
// Identities (device and inode) cost a system call, so a folder is identified only
// when something needs it: when its descriptor is given up (to check it when it is
// opened again), when the walk crosses into another mount (to compare the new
// folder with everything on the path), when a reader is to start below it, and,
// on a file system with subvolumes, when it may be a result (subvolumes_linux.h).
// A folder whose listing the prefetch kept (PrefetchedListings) is not opened at
// all unless a subfolder of it is entered: its identity comes from the listing's
// "." entry, and it is checked like any folder opened again.
// One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "folder_entries.h"
#include "folder_name_filter.h"
#include "native_string.h"
#include "prefetched_listings_linux.h"
#include "pseudo_file_systems_linux.h"
#include "read_folder_linux.h"
#include "subvolumes_linux.h"
#include "unique_fd_posix.h"

namespace kestrane {

// Asked when a descriptor cannot be had even after a path gave up all of its own
// it can spare: frees what others hold, where it can, and returns once it is
// given up. True when it freed anything; false when nothing was left to free, and
// the path then tries a last time.
class DescriptorShortage {
public:
    virtual bool relieve() = 0;

protected:
    ~DescriptorShortage() = default;
};

class DescriptorPath {
public:
    // `bufferSize`: the listing buffer; `options`: see ReadScratch.
    // Subfolders that `passOver` excludes are marked in every listing.
    DescriptorPath(std::size_t budget, std::size_t bufferSize, ReadOptions options,
                   DescriptorShortage* shortage = nullptr, const FolderNameFilter* passOver = nullptr);
    DescriptorPath(const DescriptorPath&) = delete;
    DescriptorPath& operator=(const DescriptorPath&) = delete;

    // The start of a walk: the folder `base` (ending in "/"), opened by its path.
    bool enterStart(const NativeString& base, FolderEntries& out, const KeepReading& keepReading);

    // The start of a walk that goes on from another one: `parentBase` is opened by
    // its path and must still be the folder `parentId`; `ancestors` are the folders
    // above it, which count as on the path. Nothing is read yet: enterChild follows.
    bool anchorAt(const NativeString& parentBase, const FileId& parentId, const std::vector<FileId>& ancestors);

    // After anchorAt: a folder below, already listed by an earlier walk, whose path
    // is `baseLength` long and whose identity is `id`. It is opened (and checked)
    // only when a subfolder of it is entered.
    void enterListed(std::size_t baseLength, const FileId& id);

    // `name` (a C string), a subfolder of the folder entered last, whose path is `base`.
    bool enterChild(const char* name, const NativeString& base, FolderEntries& out,
                    const KeepReading& keepReading);

    void leave();
    // Leaves every folder: no descriptor stays open.
    void release();
    // Gives up every descriptor, for another reader of the same scan that is short
    // of them; each is opened again (and checked) when needed. True when any was
    // given up.
    bool giveUpSpareDescriptors();

    // Listings read ahead by the prefetch, taken instead of reading a folder again
    // where they are of the folder the path stands in. It outlives the path.
    void takeListingsFrom(PrefetchedListings* listings) { prefetched_ = listings; }

    std::size_t depth() const { return levels_.size(); }
    // The identity of a folder on the path, asked of the system the first time.
    // False when it cannot be had.
    bool idAt(std::size_t level, FileId& id);
    int lastError() const { return error_; }

private:
    // Whether the folders inside a level may root subvolumes: the same as the level
    // above on the same mount, asked of the file system past a mount boundary.
    enum class Subvolumes : unsigned char { Unknown, No, Yes };

    struct Level {
        UniqueFd fd;
        FileId id;
        bool idKnown = false;
        bool lost = false;       // moved or replaced since it was listed: not usable again
        std::size_t baseLength;  // length of its path, final separator included
        Subvolumes subvolumes = Subvolumes::Unknown;
    };

    bool fail(int code);
    bool identify(std::size_t level);
    bool identifyAll();
    bool onPath(const FileId& id) const;
    void push(UniqueFd fd, const FileId* id, std::size_t baseLength);
    void closeLevel(std::size_t level);
    void keepWithinBudget();
    std::size_t shedDescriptors(int spare);
    template <class Open>
    auto withDescriptor(int spare, Open open);
    bool reopenTop(const NativeString& path);
    bool topMayHoldSubvolumes();
    bool takePrefetched(const NativeString& base, FolderEntries& out);

    std::vector<Level> levels_;
    std::vector<FileId> anchorAncestors_;  // on the path, above level 0
    // Known ids of levels from kShortPath on; the levels before them are searched directly.
    static constexpr std::size_t kShortPath = 48;
    std::unordered_set<FileId, FileIdHash> deepIds_;
    PseudoFileSystemCheck pseudo_;
    SubvolumeFileSystems subvolumes_;
    ReadScratch scratch_;
    DescriptorShortage* shortage_;
    const FolderNameFilter* passOver_;
    PrefetchedListings* prefetched_ = nullptr;
    std::string name_;  // NUL-terminated for openat
    std::size_t budget_;
    std::size_t openCount_ = 0;
    std::size_t lowestMaybeOpen_ = 1;  // level 0 is given up only when short
    int error_ = 0;
};

// How many descriptors the scan may keep open in all, with the process's limit
// as it is now.
std::size_t DescriptorLimitForScan();

}  // namespace kestrane
