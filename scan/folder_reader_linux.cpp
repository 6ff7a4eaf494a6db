// Linux folder reader: each folder is opened relative to its parent's descriptor
// (openat with O_NOFOLLOW, so a link is never entered), read to its end with
// getdents64 into a reused buffer, and its descriptor kept only while subfolders
// remain to be opened from it. At most a budget of descriptors stays open along the
// path; a parent whose descriptor was given up is opened again from the nearest
// open ancestor, one verified component at a time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <vector>

#include "folder_reader.h"
#include "long_path_posix.h"
#include "path_rules.h"
#include "pseudo_file_systems_linux.h"

namespace kestrane {
namespace {

constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kClosed = -1;
constexpr int kLost = -2;  // given up and found changed on reopening: not usable again

// Entries read between two questions to the ReadControl.
constexpr std::size_t kEntriesBetweenChecks = 8192;

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device);
    }
};

// One folder on the current path.
struct Level {
    int fd;
    FileId id;
    std::size_t baseLength;  // length of its path, final separator included
};

std::size_t DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<std::size_t>(limit.rlim_cur / 8, 4, 64);
}

}  // namespace

struct FolderReader::State {
    std::vector<Level> levels;
    std::unordered_set<FileId, FileIdHash> onPath;
    PseudoFileSystemCheck pseudo;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    std::string name;  // the child being opened, NUL-terminated for openat
    std::size_t budget = DescriptorBudget();
    std::size_t openCount = 0;
    std::size_t lowestMaybeOpen = 1;  // level 0, the start folder, is never given up
    int error = 0;

    bool fail(int code) {
        error = code;
        return false;
    }

    void closeLevel(Level& level) {
        if (level.fd >= 0) {
            close(level.fd);
            --openCount;
        }
        level.fd = kClosed;
    }

    // Gives up descriptors of the shallowest levels until the budget holds again.
    // The start folder and the folder entered last are kept.
    void keepWithinBudget() {
        std::size_t i = std::max<std::size_t>(lowestMaybeOpen, 1);
        while (openCount > budget && i + 1 < levels.size()) {
            closeLevel(levels[i]);
            ++i;
        }
        lowestMaybeOpen = i;
    }

    // After running out of descriptors: keep only the start folder, the folder
    // entered last and `spare`, the descriptor about to be used.
    void shedDescriptors(int spare) {
        for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
            if (levels[i].fd != spare) closeLevel(levels[i]);
        }
    }

    int openChild(int parentFd, const char* childName) {
        int fd = openat(parentFd, childName, kChildFlags);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            shedDescriptors(parentFd);
            fd = openat(parentFd, childName, kChildFlags);
        }
        return fd;
    }

    // Makes sure the folder entered last has an open descriptor, opening it again
    // from the nearest ancestor that still has one, one component at a time, each
    // checked to be the folder that was listed. The levels nearest the top keep
    // their descriptors for the subfolders still to come; the others are passed
    // through. `path` starts with the top folder's path.
    bool reopenTop(const NativeString& path) {
        const std::size_t top = levels.size() - 1;
        if (levels[top].fd >= 0) return true;
        if (levels[top].fd == kLost) return fail(ENOENT);
        std::size_t anchor = top;
        while (levels[anchor].fd < 0) --anchor;  // level 0 is always open
        const std::size_t keepFrom = std::max(anchor + 1, top > budget / 2 ? top - budget / 2 : 0);
        int current = levels[anchor].fd;
        for (std::size_t k = anchor + 1; k <= top; ++k) {
            const std::size_t from = levels[k - 1].baseLength;
            name.assign(path, from, levels[k].baseLength - 1 - from);
            const int fd = openChild(current, name.c_str());
            const int code = errno;
            struct stat st {};
            const bool same = fd >= 0 && fstat(fd, &st) == 0 && FileId{st.st_dev, st.st_ino} == levels[k].id;
            if (k - 1 > anchor && k - 1 < keepFrom) close(current);  // passed through
            if (!same) {
                if (fd >= 0) close(fd);
                // Moved or replaced since it was listed: what remains of it is passed over.
                for (std::size_t j = k; j <= top; ++j) levels[j].fd = kLost;
                return fail(fd < 0 ? code : ENOENT);
            }
            if (k >= keepFrom) {
                levels[k].fd = fd;
                ++openCount;
                lowestMaybeOpen = std::min(lowestMaybeOpen, k);
            }
            current = fd;
        }
        keepWithinBudget();
        return true;
    }

    // Reads the whole listing of `fd` into `out`.
    bool readAll(int fd, FolderEntries& out, ReadControl& control, bool& hasSubfolders) {
        out.clear();
        hasSubfolders = false;
        bool complete = false;
        std::size_t nextCheck = kEntriesBetweenChecks;
        for (;;) {
            const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
            if (n < 0) return fail(errno);
            if (n == 0) {
                complete = true;
                break;
            }
            for (ssize_t pos = 0; pos < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + pos);
                pos += entry->d_reclen;
                const std::string_view name(entry->d_name);
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                        type = DT_DIR;
                    }
                }
                const bool isFolder = type == DT_DIR;
                if (isFolder && !IsDotEntry(name)) hasSubfolders = true;
                out.add(name, isFolder);
            }
            if (out.size() >= nextCheck) {
                nextCheck = out.size() + kEntriesBetweenChecks;
                if (!control.keepReading()) break;
            }
        }
        if (out.empty()) return fail(ENOENT);  // removed while open: nothing to list
        out.setProvesEmpty(complete && !hasSubfolders && ProvesEmpty(out) && Searchable(fd));
        return true;
    }

    static bool ProvesEmpty(const FolderEntries& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!IsDotEntry(entries.nameOf(entries[i]))) return false;
        }
        return true;
    }

    // A folder that may be read but not searched is not taken for an empty one.
    static bool Searchable(int fd) { return faccessat(fd, ".", X_OK, AT_EACCESS) == 0; }

    // Takes the open folder `fd` onto the path and reads it.
    bool enter(int fd, const FileId& id, std::size_t baseLength, FolderEntries& out,
               ReadControl& control) {
        levels.push_back({fd, id, baseLength});
        ++openCount;
        onPath.insert(id);
        bool hasSubfolders = false;
        if (!readAll(fd, out, control, hasSubfolders)) {
            leaveTop();
            return false;
        }
        // Nothing will be opened from a folder without subfolders: let it go now.
        if (!hasSubfolders && levels.size() > 1) closeLevel(levels.back());
        keepWithinBudget();
        return true;
    }

    void leaveTop() {
        closeLevel(levels.back());
        onPath.erase(levels.back().id);
        levels.pop_back();
        lowestMaybeOpen = std::min(lowestMaybeOpen, std::max<std::size_t>(levels.size(), 1));
    }
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() {
    while (!state_->levels.empty()) state_->leaveTop();
}

bool FolderReader::enterStart(const NativeString& base, FolderEntries& out, ReadControl& control) {
    State& s = *state_;
    const int fd = OpenFolderAnyLength(base);
    if (fd < 0) return s.fail(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int code = errno;
        close(fd);
        return s.fail(code);
    }
    return s.enter(fd, {st.st_dev, st.st_ino}, base.size(), out, control);
}

bool FolderReader::enterChild(NativeStringView name, const NativeString& base, FolderEntries& out,
                              ReadControl& control) {
    State& s = *state_;
    if (!s.reopenTop(base)) return false;
    const Level parent = s.levels.back();
    s.name.assign(name);
    const int fd = s.openChild(parent.fd, s.name.c_str());
    if (fd < 0) return s.fail(errno);
    struct stat st {};
    int refusal = 0;
    if (fstat(fd, &st) != 0) {
        refusal = errno;
    } else if (s.onPath.count({st.st_dev, st.st_ino}) != 0) {
        refusal = ELOOP;  // a mount of one of its own ancestors
    } else if (st.st_dev != parent.id.device && s.pseudo.isPseudo(fd, st.st_dev)) {
        refusal = EXDEV;
    }
    if (refusal != 0) {
        close(fd);
        return s.fail(refusal);
    }
    return s.enter(fd, {st.st_dev, st.st_ino}, base.size(), out, control);
}

void FolderReader::leave() { state_->leaveTop(); }

int FolderReader::lastError() const { return state_->error; }

}  // namespace kestrane
