// Warming the page cache ahead of the recorders when folders come from the disk.
// On a cold cache almost all of a listing's time is spent waiting for the disk,
// one read at a time; threads that open and read folders without keeping anything
// let many reads wait at once, in no particular order, so that the recorders,
// which must go in the walk's order, find the folders already in memory.
// Recorders hand over the subfolders they meet; each prefetch thread goes on
// depth first below what it takes. Nothing here decides anything about a folder:
// a failure only means that folder is not warmed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "folder_entries.h"
#include "native_string.h"

namespace kestrane {

class ReadPrefetch {
public:
    ReadPrefetch() = default;
    ~ReadPrefetch() { stop(); }
    ReadPrefetch(const ReadPrefetch&) = delete;
    ReadPrefetch& operator=(const ReadPrefetch&) = delete;

    // Starts `threads` prefetch threads (at least one more than running, if any can be had).
    void start(std::size_t threads);
    // Ends every thread; nothing is warmed from then on.
    void stop();
    bool running() const { return running_.load(std::memory_order_relaxed); }

    // The subfolders of the folder `base` (ending in "/") that a recorder just listed.
    void offer(NativeStringView base, const FolderEntries& entries);

private:
    void run();
    void warm(std::string& path, std::vector<char>& buffer, std::vector<std::string>& found);

    // Beyond this many waiting folders the oldest are forgotten: memory stays small.
    static constexpr std::size_t kMaxWaiting = 4096;

    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> waiting_;  // paths; the newest at the back is taken first
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace kestrane
