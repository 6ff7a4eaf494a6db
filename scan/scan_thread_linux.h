// The scan's own threads (the read-ahead's readers, the prefetch): like
// std::thread, with a stack sized to what they need instead of the default of
// RLIMIT_STACK (often 8 MiB of address space each), and sharing malloc's arenas
// instead of making one each (under an address-space limit, `ulimit -v`, instead
// of reserving new ones).
// Under a limit of 100 MB, a reader's own arena alone (64 MiB of address space,
// reserved at twice that to align it) could not be had, and the scan failed
// although it needs a few megabytes.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <utility>

#include <pthread.h>

namespace kestrane {

class ScanThread {
public:
    ScanThread() = default;
    // Starts `body` on a new thread. False when no thread is to be had: the system
    // has none to give (EAGAIN, ENOMEM), or there is no memory to hand `body` over;
    // nothing runs then. An exception that leaves `body` ends the process
    // (std::terminate), as with std::thread: `body` catches its own. Call on a
    // ScanThread that runs nothing.
    template <typename Body>
    bool start(Body&& body) noexcept {
        try {
            return launch(std::make_unique<std::function<void()>>(std::forward<Body>(body)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ScanThread(ScanThread&& other) noexcept;
    ScanThread& operator=(ScanThread&& other) noexcept;
    ScanThread(const ScanThread&) = delete;
    ScanThread& operator=(const ScanThread&) = delete;
    // Like std::thread: a thread not joined when its owner goes ends the process.
    ~ScanThread();

    bool joinable() const { return started_; }
    void join();

    // The stack each scan thread gets. Readers and prefetch threads do not
    // recurse: a listing's buffer and everything else sizeable is on the heap.
    static constexpr std::size_t kStackBytes = 256 * 1024;

private:
    bool launch(std::unique_ptr<std::function<void()>> body) noexcept;

    pthread_t thread_{};
    bool started_ = false;
};

// Every thread started from now on shares malloc's arenas instead of making one
// of its own: under a finite RLIMIT_AS the existing ones, otherwise one beside the
// first. Called before each scan thread starts; once is enough.
void ShareMallocArenas();

}  // namespace kestrane
