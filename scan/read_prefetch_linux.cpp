#include "read_prefetch_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "path_rules.h"
#include "unique_fd_posix.h"

namespace kestrane {
namespace {

constexpr std::size_t kBuffer = 16 * 1024;

}  // namespace

void ReadPrefetch::start(std::size_t threads) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    try {
        while (threads_.size() < threads) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
        // As many as could be had.
    }
    running_ = !threads_.empty();
}

void ReadPrefetch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        running_ = false;
        waiting_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void ReadPrefetch::offer(NativeStringView base, const FolderEntries& entries) {
    if (!running()) return;
    std::size_t first = entries.nextSubfolder(0);
    if (first == entries.size()) return;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Pushed last to first, so that the first subfolder, which the recorder needs
    // soonest, is taken first.
    std::vector<std::size_t> subfolders;
    for (std::size_t i = first; i < entries.size(); i = entries.nextSubfolder(i + 1)) subfolders.push_back(i);
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
        std::string path(base);
        path.append(entries.nameOf(entries[*it]));
        waiting_.push_back(std::move(path));
    }
    while (waiting_.size() > kMaxWaiting) waiting_.pop_front();
    wake_.notify_all();
}

void ReadPrefetch::run() {
    std::vector<char> buffer(kBuffer);
    std::vector<std::string> found;
    std::string path;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (waiting_.empty()) {
            wake_.wait(lock);
            continue;
        }
        path = std::move(waiting_.back());
        waiting_.pop_back();
        lock.unlock();
        warm(path, buffer, found);
        lock.lock();
        // Its subfolders next, first one on top: depth first, ahead of the recorders.
        for (auto it = found.rbegin(); it != found.rend(); ++it) waiting_.push_back(std::move(*it));
        while (waiting_.size() > kMaxWaiting) waiting_.pop_front();
        found.clear();
    }
}

// Opens and reads the folder `path` to its end; its subfolders go to `found`.
void ReadPrefetch::warm(std::string& path, std::vector<char>& buffer, std::vector<std::string>& found) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    path.push_back('/');
    for (;;) {
        const ssize_t n = getdents64(fd.get(), buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += entry->d_reclen;
            if (entry->d_type == DT_DIR && !IsDotEntry(entry->d_name)) found.push_back(path + entry->d_name);
        }
    }
}

}  // namespace kestrane
