#include "read_prefetch_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "file_system_magic_linux.h"
#include "path_rules.h"

namespace kestrane {
namespace {

constexpr std::size_t kBuffer = 32 * 1024;
// Room for one more entry of the longest name: a listing that left this much of
// the buffer unused is at its end on a file system that fills the buffer.
constexpr std::size_t kLongestEntry = 280;
// What the listings kept for the recorders may hold at most. The prefetch, many
// reads at a time, runs far ahead of the recorders on a cold cache: on the big
// benchmark tree, pinned to two cores, 3 MB had 5,000 to 80,000 of its 120,000
// listings refused from one run to the next, until the prefetch waited for room.
constexpr std::size_t kKeptBytes = std::size_t{3} << 20;
constexpr std::size_t kKeptSlots = 16384;
// The room a listing is waited for, more than most take (about 370 bytes there),
// and how long at most: then the folder is read whether or not it can be kept, so
// that the prefetch never stands still for long whatever the recorders do.
constexpr std::size_t kTypicalListingBytes = 1024;
constexpr auto kRoomWait = std::chrono::milliseconds(20);

// File systems whose listings fill the buffer as far as the folder goes: there a
// short listing is the whole of it, and the call that would return nothing is
// saved. Elsewhere (network and user-space file systems may return a page at a
// time) every folder is read to its end.
bool FillsBuffer(int fd) {
    switch (FileSystemMagic(fd)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case kXfsSuperMagic:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Beneath the folder `anchor` only, through no link and across no mount.
UniqueFd OpenBeneath(int anchor, const char* path) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return UniqueFd(static_cast<int>(syscall(SYS_openat2, anchor, path, &how, sizeof how)));
}

}  // namespace

// A folder kept open while its subfolders are read: they are opened from it by
// name, without the path from the anchor being looked up again. Closed when the
// last of them is open.
struct ReadPrefetch::OpenFolder {
    OpenFolder(UniqueFd fd, std::atomic<std::size_t>& kept) : fd(std::move(fd)), kept(kept) {}
    ~OpenFolder() { kept.fetch_sub(1, std::memory_order_relaxed); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const UniqueFd fd;
    std::atomic<std::size_t>& kept;
};

// A folder read (or seeded) whose subfolders are not all taken yet.
struct ReadPrefetch::Block {
    std::vector<std::uint32_t> position;  // see Seed
    std::string path;                     // relative to the anchor, ending in "/" unless empty
    std::string names;                    // NUL-terminated each
    std::size_t next = 0;                 // offset of the next name to take
    std::uint32_t index = 0;              // its index among the folder's subfolders
    std::shared_ptr<const OpenFolder> open;  // the folder itself, when kept open
};

// Whether the next name of `a` comes before the next name of `b` in the walk's
// order: their positions, each followed by the index of that name, compared
// element by element; a folder comes before what lies below it.
bool ReadPrefetch::Before::operator()(const Block* a, const Block* b) const {
    const auto at = [](const Block* block, std::size_t i) {
        return i < block->position.size() ? block->position[i] : block->index;
    };
    const std::size_t lengthA = a->position.size() + 1;
    const std::size_t lengthB = b->position.size() + 1;
    for (std::size_t i = 0; i < std::min(lengthA, lengthB); ++i) {
        if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
    }
    return lengthA < lengthB;
}

void ReadPrefetch::start(std::size_t threads, std::size_t keepOpen, const std::string& anchor,
                         std::vector<Seed> seeds, ReadOptions options, PrefetchedListings* keep,
                         const FolderNameFilter* passOver) {
    std::lock_guard lock(mutex_);
    if (stopping_ || started_ > 0) return;
    anchor_ = UniqueFd(open(anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!anchor_ || !OpenBeneath(anchor_.get(), ".")) {  // no openat2: nothing is warmed
        anchor_.reset();
        return;
    }
    keepOpen_ = keepOpen;
    fillsBuffer_ = FillsBuffer(anchor_.get());
    options_ = options;
    if (passOver != nullptr && !passOver->empty()) passOver_ = passOver;
    dev_t device = 0;
    if (keep != nullptr && PrefetchedListings::Offerable(anchor_.get(), device)) {
        keep->open(anchor, device, kKeptSlots, kKeptBytes);
        keep_ = keep;
    }
    for (Seed& seed : seeds) {
        if (seed.names.empty()) continue;
        auto* block = new Block{std::move(seed.position), std::move(seed.path), std::move(seed.names), 0,
                                seed.firstIndex, nullptr};
        if (!waiting_.insert(block).second) delete block;
    }
    // As many as can be had.
    while (started_ < std::min(threads, kMostThreads) && threads_[started_].start([this] { run(); })) ++started_;
    running_ = started_ > 0;
}

void ReadPrefetch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (keep_ != nullptr) keep_->wakeWaiters();
    for (std::size_t i = 0; i < started_; ++i) threads_[i].join();
    started_ = 0;
    for (Block* block : waiting_) delete block;
    waiting_.clear();
    anchor_.reset();
}

void ReadPrefetch::run() {
    bool busy = false;
    try {
        work(busy);
    } catch (const std::bad_alloc&) {
        // Memory ran short: nothing more is warmed, on any thread. Whether the scan
        // itself can go on, its own threads tell.
        std::lock_guard lock(mutex_);
        if (busy) --busy_;
        for (Block* block : waiting_) delete block;
        waiting_.clear();
        wake_.notify_all();
    }
}

// `busy` tells the caller whether this thread counts in busy_.
void ReadPrefetch::work(bool& busy) {
    ReadScratch scratch{std::vector<char>(kBuffer), options_};
    FolderEntries entries;
    std::string subfolders;
    std::string path;
    std::vector<std::uint32_t> position;
    std::shared_ptr<const OpenFolder> parent;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (waiting_.empty()) {
            if (busy_ == 0) break;  // everything below the seeds is read: the thread ends
            wake_.wait(lock);
            continue;
        }
        if (keep_ != nullptr) {
            lock.unlock();
            keep_->waitForRoom(kTypicalListingBytes, kRoomWait, stopping_);
            lock.lock();
            if (stopping_ || waiting_.empty()) continue;
        }
        // The first folder in the walk's order not yet taken. It stays first when
        // its next subfolder is taken: what comes between that one and the next
        // lies below the one taken, which nobody has read yet. So it keeps its
        // place until its last subfolder is taken.
        Block* const block = *waiting_.begin();
        const char* name = block->names.c_str() + block->next;
        const std::size_t length = std::strlen(name);
        path.assign(block->path).append(name, length);
        const std::size_t nameAt = block->path.size();
        parent = block->open;  // kept open until this subfolder is
        position.assign(block->position.begin(), block->position.end());
        position.push_back(block->index);
        block->next += length + 1;
        ++block->index;
        if (block->next >= block->names.size()) {
            waiting_.erase(waiting_.begin());
            delete block;
        }
        if (!waiting_.empty()) wake_.notify_one();
        ++busy_;
        busy = true;
        lock.unlock();
        UniqueFd fd = parent ? OpenBeneath(parent->fd.get(), path.c_str() + nameAt)
                             : OpenBeneath(anchor_.get(), path.c_str());
        parent.reset();
        bool listed = false;
        if (fd && keep_ != nullptr) {
            fd = readAndKeep(std::move(fd), path, scratch, entries, subfolders);
            listed = true;
        } else if (fd) {
            listed = read(fd.get(), scratch.buffer, subfolders);
        }
        if (listed && onRead_) onRead_(path);
        std::unique_ptr<Block> child;
        if (listed && !subfolders.empty() && fd) {
            child.reset(new Block{position, path + '/', std::move(subfolders), 0, 0, nullptr});
            // Kept open for its subfolders, as long as few enough are.
            if (kept_.fetch_add(1, std::memory_order_relaxed) < keepOpen_) {
                try {
                    child->open = std::make_shared<const OpenFolder>(std::move(fd), kept_);
                } catch (const std::bad_alloc&) {
                    kept_.fetch_sub(1, std::memory_order_relaxed);
                    throw;
                }
            } else {
                kept_.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        fd.reset();
        subfolders.clear();
        lock.lock();
        --busy_;
        busy = false;
        const bool found = child != nullptr;
        if (found) {
            waiting_.insert(child.get());
            child.release();
        }
        if (busy_ == 0 && waiting_.empty()) {
            wake_.notify_all();  // everything is read: every thread ends
        } else if (found) {
            wake_.notify_one();  // who takes it wakes the next, while work is left
        }
    }
}

void ReadPrefetch::waitUntilDone() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || (busy_ == 0 && waiting_.empty()); });
}

// Reads the open folder `fd` to its end; the names of its subfolders go to
// `subfolders`.
bool ReadPrefetch::read(int fd, std::vector<char>& buffer, std::string& subfolders) {
    while (!stopping_) {  // read without the lock: at worst one more getdents64
        const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += entry->d_reclen;
            if (entry->d_type == DT_DIR && !IsDotEntry(entry->d_name) &&
                (passOver_ == nullptr || !passOver_->excludes(entry->d_name))) {
                subfolders.append(entry->d_name);
                subfolders.push_back('\0');
            }
        }
        if (fillsBuffer_ && static_cast<std::size_t>(n) + kLongestEntry <= buffer.size()) break;
    }
    return true;
}

// Reads the open folder `fd` as the scan's readers do, into `entries`, and keeps
// the listing for them; the names of its subfolders go to `subfolders`. Gives
// back the folder's descriptor when it has subfolders.
UniqueFd ReadPrefetch::readAndKeep(UniqueFd fd, const std::string& path, ReadScratch& scratch,
                                   FolderEntries& entries, std::string& subfolders) {
    FolderRead read;
    // On the mount of the anchor: the prefetch crosses none.
    ReadOpenFolder(std::move(fd), /*sameMount=*/true, scratch, entries, read,
                   [this] { return !stopping_.load(std::memory_order_relaxed); });
    if (read.error != 0) return UniqueFd();
    if (passOver_ != nullptr) entries.passOver(*passOver_);  // as the takers mark it
    entries.appendSubfolderNames(subfolders);
    if (entries.complete() && read.selfInode != 0 && read.parentInode != 0) {
        keep_->put(path, entries, read.selfInode, read.parentInode);
    }
    entries.releaseIfLarge();  // a listing not kept: a folder of many files is not held on to
    return std::move(read.fd);
}

}  // namespace kestrane
