#include "scan_thread_linux.h"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace kestrane {
namespace {

extern "C" void* RunScanThread(void* argument) noexcept {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();  // noexcept: an exception that leaves it ends the process, as with std::thread
    return nullptr;
}

// A pthread attribute object with a scan thread's stack size, destroyed when it
// goes; ok() is false when the system would not make one.
class ThreadAttributes {
public:
    ThreadAttributes() {
        initialized_ = pthread_attr_init(&attributes_) == 0;
        ok_ = initialized_ && pthread_attr_setstacksize(&attributes_, ScanThread::kStackBytes) == 0;
    }
    ~ThreadAttributes() {
        if (initialized_) pthread_attr_destroy(&attributes_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    bool ok() const { return ok_; }
    const pthread_attr_t* get() const { return &attributes_; }

private:
    pthread_attr_t attributes_;
    bool initialized_ = false;
    bool ok_ = false;
};

std::atomic<bool> arenasShared{false};

}  // namespace

void ShareMallocArenas() {
    if (arenasShared.load(std::memory_order_relaxed)) return;
    rlimit limit{};
    const bool addressLimited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    // Each arena beyond the first is a reservation of 64 MiB of address space
    // (aligned by reserving 128 MiB first), whatever the thread allocates; the
    // first grows with what is allocated. Without a limit, the walk's thread keeps
    // the first and the scan threads share a second: an arena per reader would keep
    // memory of its own (on a machine of 15 cores, 14 readers took 1.3 MB more at
    // the scan's peak), and readers mostly reuse the storage handed back to them.
    // Threads that share an arena take turns at its lock, which costs little beside
    // the reads they wait on.
    if (mallopt(M_ARENA_MAX, addressLimited ? 1 : 2) == 1) arenasShared.store(true, std::memory_order_relaxed);
}

bool ScanThread::launch(std::unique_ptr<std::function<void()>> body) noexcept {
    if (started_) std::terminate();  // as std::thread: a running thread is not dropped
    ShareMallocArenas();
    const ThreadAttributes attributes;
    if (!attributes.ok() || pthread_create(&thread_, attributes.get(), RunScanThread, body.get()) != 0) return false;
    body.release();  // the thread owns it now
    started_ = true;
    return true;
}

ScanThread::ScanThread(ScanThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

ScanThread& ScanThread::operator=(ScanThread&& other) noexcept {
    if (started_) std::terminate();  // as std::thread: a running thread is not dropped
    thread_ = other.thread_;
    started_ = std::exchange(other.started_, false);
    return *this;
}

ScanThread::~ScanThread() {
    if (started_) std::terminate();
}

void ScanThread::join() {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    if (const int error = pthread_join(thread_, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_join");
    }
    started_ = false;
}

}  // namespace kestrane
