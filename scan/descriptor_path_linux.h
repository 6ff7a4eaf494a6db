// The folders from a walk's start down to where it is now, each with its
// descriptor while subfolders remain to be opened from it. Subfolders are opened
// relative to their parent and never through a link. At most a budget of
// descriptors stays open; a parent whose descriptor was given up is opened again
// from the nearest open ancestor, one component at a time, each checked to be the
// folder that was listed. A folder already on the path (a bind mount of its own
// ancestor) and a folder where a pseudo file system is mounted are refused.
// Subfolders the user excluded are marked in every listing (FolderEntries::passOver).
// One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "folder_entries.h"
#include "folder_name_filter.h"
#include "native_string.h"
#include "pseudo_file_systems_linux.h"
#include "read_folder_linux.h"

namespace kestrane {

class DescriptorPath {
public:
    explicit DescriptorPath(std::size_t budget, const FolderNameFilter* passOver = nullptr);
    ~DescriptorPath();
    DescriptorPath(const DescriptorPath&) = delete;
    DescriptorPath& operator=(const DescriptorPath&) = delete;

    // The start of a walk: the folder `base` (ending in "/"), opened by its path.
    bool enterStart(const NativeString& base, FolderEntries& out, const KeepReading& keepReading);

    // The start of a walk that goes on from another one: `parentBase` is opened by
    // its path and must still be the folder `parentId`; `ancestors` are the folders
    // above it, which count as on the path. Nothing is read yet: enterChild follows.
    bool anchorAt(const NativeString& parentBase, const FileId& parentId, const std::vector<FileId>& ancestors);

    // `name`, a subfolder of the folder entered last, whose path is `base`.
    bool enterChild(NativeStringView name, const NativeString& base, FolderEntries& out,
                    const KeepReading& keepReading);

    void leave();

    std::size_t depth() const { return levels_.size(); }
    const FileId& idAt(std::size_t level) const { return levels_[level].id; }
    int lastError() const { return error_; }

private:
    struct Level {
        int fd;
        FileId id;
        std::size_t baseLength;  // length of its path, final separator included
    };

    bool fail(int code);
    bool onPath(const FileId& id) const;
    void push(int fd, const FileId& id, std::size_t baseLength);
    void closeLevel(Level& level);
    void keepWithinBudget();
    void shedDescriptors(int spare);
    int openChild(int parentFd, const char* childName);
    bool reopenTop(const NativeString& path);

    std::vector<Level> levels_;
    std::vector<FileId> anchorAncestors_;  // on the path, above level 0
    // Ids of levels from kShortPath on; the levels before them are searched directly.
    static constexpr std::size_t kShortPath = 48;
    std::unordered_set<FileId, FileIdHash> deepIds_;
    PseudoFileSystemCheck pseudo_;
    const FolderNameFilter* passOver_;
    std::vector<char> buffer_;
    std::string name_;  // NUL-terminated for openat
    std::size_t budget_;
    std::size_t openCount_ = 0;
    std::size_t lowestMaybeOpen_ = 1;  // level 0 is never given up
    int error_ = 0;
};

// The number of descriptors a walk may keep open along its path.
std::size_t DescriptorBudget();

}  // namespace kestrane
