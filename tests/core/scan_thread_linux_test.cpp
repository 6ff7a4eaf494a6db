// A scan thread says whether it started, whatever kept it from starting: no
// thread to be had (an address-space limit too low for its stack), or no memory to
// hand its body over. Nothing runs then, and there is nothing to join.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "scan_thread_linux.h"

namespace kestrane {
namespace {

// A body that cannot be copied for want of memory.
struct CopyFailsForWantOfMemory {
    std::atomic<bool>* ran;
    CopyFailsForWantOfMemory(std::atomic<bool>* ran) : ran(ran) {}
    CopyFailsForWantOfMemory(const CopyFailsForWantOfMemory&) { throw std::bad_alloc(); }
    void operator()() const { ran->store(true); }
};

// The address space the process uses now, in bytes.
long AddressSpaceInUse() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long pages = -1;
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = -1;
    std::fclose(statm);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

TEST(ScanThreadTest, SaysWhetherItStartedAndRunsNothingWhenItDidNot) {
    {
        SCOPED_TRACE("a thread to be had");
        std::atomic<bool> ran{false};
        ScanThread thread;
        ASSERT_TRUE(thread.start([&ran] { ran.store(true); }));
        EXPECT_TRUE(thread.joinable());
        thread.join();
        EXPECT_TRUE(ran.load());
    }
    {
        SCOPED_TRACE("no memory to hand the body over");
        std::atomic<bool> ran{false};
        const CopyFailsForWantOfMemory body(&ran);
        ScanThread thread;
        EXPECT_FALSE(thread.start(body));
        EXPECT_FALSE(thread.joinable());
        EXPECT_FALSE(ran.load());
    }
}

TEST(ScanThreadTest, NoRoomInTheAddressSpaceForAStackIsAThreadNotStarted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under an address-space limit";
#endif
    {
        const long inUse = AddressSpaceInUse();
        ASSERT_GT(inUse, 0);
        // In a child of its own: the limit would hold up every test after this one.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Room for a few stacks: threads that wait start until one cannot.
            const rlim_t room = static_cast<rlim_t>(inUse) + 4 * ScanThread::kStackBytes;
            const rlimit limit{room, room};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            std::atomic<bool> release{false};
            std::atomic<int> ran{0};
            ScanThread threads[64];
            int started = 0;
            while (started < 64 && threads[started].start([&] {
                ran.fetch_add(1);
                while (!release.load()) usleep(1000);
            })) {
                ++started;
            }
            const bool refused = started < 64 && !threads[started].joinable();
            release.store(true);
            for (int i = 0; i < started; ++i) threads[i].join();
            if (started == 64) _exit(1);
            _exit(refused && ran.load() == started ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: every thread started; 2: the one refused ran or can be joined; 3: no limit set";
    }
}

}  // namespace
}  // namespace kestrane
