// The floor for N threads: the minimal walk (see minimal_walk.cpp) spread over N
// threads that take folders from one shared stack, with no order kept. On a warm
// cache it is the limit of N cores; with many threads on a cold cache, the limit of
// the disk with many reads in flight.
//   bench-parallel-walk DIR THREADS
// A folder's subfolder names go into one block per folder, which keeps the folder
// open until the last of them is opened: one allocation per folder with
// subfolders, none per name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Block {
    int fd;
    std::atomic<std::size_t> pending;  // names not yet opened
    std::string names;                 // NUL-separated
};

struct Item {
    Block* parent;
    std::uint32_t offset;
};

std::mutex mutex;
std::condition_variable wake;
std::vector<Item> stack;
std::size_t busy = 0;  // threads holding work
std::atomic<std::size_t> emptyCount{0};

bool IsDot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

void Release(Block* block) {
    if (block->pending.fetch_sub(1) == 1) {
        close(block->fd);
        delete block;
    }
}

// Reads `fd`; returns a block of its subfolders, or none.
Block* Read(int fd, std::vector<char>& buffer) {
    Block* block = nullptr;
    std::size_t count = 0;
    bool onlyDots = true;
    for (;;) {
        const long n = getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            if (IsDot(e->d_name)) continue;
            onlyDots = false;
            if (e->d_type != DT_DIR) continue;
            if (block == nullptr) block = new Block{fd, {0}, {}};
            block->names.append(e->d_name).push_back('\0');
            ++count;
        }
    }
    if (onlyDots) emptyCount.fetch_add(1, std::memory_order_relaxed);
    if (block == nullptr) {
        close(fd);
        return nullptr;
    }
    block->pending = count;
    return block;
}

void Worker() {
    std::vector<char> buffer(64 * 1024);
    std::vector<Item> local;
    std::vector<Item> found;
    for (;;) {
        Item item{};
        {
            std::unique_lock lock(mutex);
            while (stack.empty()) {
                if (busy == 0) {
                    wake.notify_all();
                    return;
                }
                wake.wait(lock);
            }
            item = stack.back();
            stack.pop_back();
            ++busy;
        }
        // Depth first on this thread; subfolders beyond the first go to the shared
        // stack when others are idle, otherwise stay local.
        local.push_back(item);
        while (!local.empty()) {
            const Item at = local.back();
            local.pop_back();
            const int fd = openat(at.parent->fd, at.parent->names.c_str() + at.offset,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            Release(at.parent);
            if (fd < 0) continue;
            Block* block = Read(fd, buffer);
            if (block == nullptr) continue;
            found.clear();
            for (std::uint32_t off = 0; off < block->names.size();) {
                found.push_back({block, off});
                off += static_cast<std::uint32_t>(std::char_traits<char>::length(block->names.c_str() + off) + 1);
            }
            for (auto it = found.rbegin(); it != found.rend(); ++it) local.push_back(*it);
            if (local.size() > 1) {
                std::unique_lock lock(mutex, std::try_to_lock);
                if (lock.owns_lock() && stack.empty()) {
                    // Share the oldest half: the largest pieces of work.
                    const std::size_t share = local.size() / 2;
                    stack.insert(stack.end(), local.begin(), local.begin() + share);
                    local.erase(local.begin(), local.begin() + share);
                    wake.notify_all();
                }
            }
        }
        std::lock_guard lock(mutex);
        --busy;
        if (busy == 0 && stack.empty()) wake.notify_all();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: bench-parallel-walk DIR THREADS\n");
        return 64;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<char> buffer(64 * 1024);
    if (Block* root = Read(fd, buffer)) {
        for (std::uint32_t off = 0; off < root->names.size();) {
            stack.push_back({root, off});
            off += static_cast<std::uint32_t>(std::char_traits<char>::length(root->names.c_str() + off) + 1);
        }
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < std::atoi(argv[2]); ++i) threads.emplace_back(Worker);
    for (auto& t : threads) t.join();
    std::printf("%zu\n", emptyCount.load());
    return 0;
}
