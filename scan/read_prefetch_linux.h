// Warming the page cache ahead of the recorders when folders come from the disk.
// On a cold cache almost all of a listing's time is spent waiting for the disk,
// one read at a time, and the recorders must go in the walk's order. Prefetch
// threads open and read the folders of the walk's near future many at a time and
// keep the names of the subfolders still to visit, a few folders open to open
// those from and, where the scan takes them (PrefetchedListings), the listings
// read, so that no folder is read twice. Each thread takes
// the folder that comes first in the walk's order among those not yet taken, so
// the reads in flight are the ones the recorders need next, and every folder is
// read once.
//
// They start from what the walk has not entered yet (the seeds) and stay below
// the folder they are anchored at: no link is followed and no mount crossed, so
// they cannot go round a loop. Like the walk, they enter no folder the user
// excluded. Nothing here decides anything about a folder: a
// failure only means that folder is not warmed, and its listing not kept.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "folder_name_filter.h"
#include "prefetched_listings_linux.h"
#include "read_folder_linux.h"
#include "scan_thread_linux.h"
#include "unique_fd_posix.h"

namespace kestrane {

class ReadPrefetch {
public:
    // Subfolders of one folder that the walk has not entered yet.
    struct Seed {
        // The folder's place in the walk's order: for each folder on its path below
        // the anchor, its index among its parent's subfolders.
        std::vector<std::uint32_t> position;
        std::string path;                // relative to the anchor, ending in "/"; empty for the anchor
        std::string names;               // the subfolders, NUL-terminated each, in listing order
        std::uint32_t firstIndex = 0;    // the index of the first of them among the folder's subfolders
    };

    ReadPrefetch() = default;
    ~ReadPrefetch() { stop(); }
    ReadPrefetch(const ReadPrefetch&) = delete;
    ReadPrefetch& operator=(const ReadPrefetch&) = delete;

    // The most threads a prefetch runs.
    static constexpr std::size_t kMostThreads = 32;

    // Starts `threads` threads (as many as can be had, kMostThreads at most)
    // warming what lies below `seeds`, relative to the folder `anchor`. Each thread
    // holds one descriptor at a time; besides, up to `keepOpen` folders are kept
    // open while their subfolders are read. Does nothing after stop(), or when the system cannot
    // open folders beneath an anchor without crossing a link or a mount. Call once.
    // When `keep` is given and the file system allows it (PrefetchedListings), each
    // folder's listing is read as the scan reads it, with `options`, and kept there.
    // Subfolders that `passOver` excludes are not read, nor anything below them:
    // the walk never enters them (the filter must outlive the prefetch).
    void start(std::size_t threads, std::size_t keepOpen, const std::string& anchor, std::vector<Seed> seeds,
               ReadOptions options = {}, PrefetchedListings* keep = nullptr,
               const FolderNameFilter* passOver = nullptr);
    // Ends every thread and frees every descriptor; nothing is warmed from then on.
    void stop();
    // Waits until everything below the seeds is read (or stop() was called).
    void waitUntilDone();
    // Started and not stopped.
    bool running() const { return running_.load(std::memory_order_relaxed); }

    // For tests: called on a prefetch thread with the path (relative to the
    // anchor, without the final "/") of each folder it read. Set before start().
    void setOnRead(std::function<void(const std::string&)> onRead) { onRead_ = std::move(onRead); }

private:
    struct Block;
    struct OpenFolder;
    struct Before {
        bool operator()(const Block* a, const Block* b) const;
    };

    void run();
    void work(bool& busy);
    bool read(int fd, std::vector<char>& buffer, std::string& subfolders);
    UniqueFd readAndKeep(UniqueFd fd, const std::string& path, ReadScratch& scratch, FolderEntries& entries,
                         std::string& subfolders);

    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<Block*, Before> waiting_;  // folders with subfolders still to visit, first in the walk's order first
    std::array<ScanThread, kMostThreads> threads_;  // the first started_ run
    std::size_t started_ = 0;
    UniqueFd anchor_;
    std::atomic<bool> stopping_{false};
    std::size_t busy_ = 0;  // threads reading a folder
    std::size_t keepOpen_ = 0;
    std::atomic<std::size_t> kept_{0};  // folders kept open
    bool fillsBuffer_ = false;  // a listing that leaves room in the buffer is at its end
    ReadOptions options_;
    PrefetchedListings* keep_ = nullptr;  // where listings go, when they are kept
    const FolderNameFilter* passOver_ = nullptr;  // subfolders not read; none when null
    std::function<void(const std::string&)> onRead_;
};

}  // namespace kestrane
