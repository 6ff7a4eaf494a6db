#include "folder_made_again_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace kestrane::testing {
namespace {

std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds * 1000000000 + nanoseconds;
}

bool Look(const std::string& path, struct statx& st) {
    return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) == 0;
}

// File times come from the kernel's coarse clock: wait until it has passed `time`.
void WaitForTheClockToPass(std::int64_t time) {
    for (int i = 0; i < 1000; ++i) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (Nanoseconds(now.tv_sec, now.tv_nsec) > time) return;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

std::string MakeFolderAgain(const std::string& path) {
    struct statx old {};
    if (!Look(path, old)) return "cannot look at " + path + ": " + std::strerror(errno);
    if ((old.stx_mask & STATX_BTIME) == 0) return "this file system records no birth times";
    WaitForTheClockToPass(Nanoseconds(old.stx_btime.tv_sec, old.stx_btime.tv_nsec));
    // Files made meanwhile by other programs may take the freed inode first: then
    // the folder is made again until it gets it, while it may still come free.
    struct statx made {};
    constexpr int kTries = 50;
    for (int tries = 1;; ++tries) {
        if (rmdir(path.c_str()) != 0) return "cannot remove " + path + ": " + std::strerror(errno);
        if (mkdir(path.c_str(), 0755) != 0) return "cannot make " + path + " again: " + std::strerror(errno);
        if (!Look(path, made)) return "cannot look at " + path + " made again: " + std::strerror(errno);
        if (made.stx_ino == old.stx_ino && made.stx_dev_major == old.stx_dev_major &&
            made.stx_dev_minor == old.stx_dev_minor) {
            break;
        }
        if (tries == kTries) {
            return "this file system gave the folder made again another inode, " + std::to_string(kTries) + " times";
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (made.stx_btime.tv_sec == old.stx_btime.tv_sec && made.stx_btime.tv_nsec == old.stx_btime.tv_nsec) {
        return "the folder made again has the old one's birth time (a coarse file-system clock)";
    }
    return {};
}

}  // namespace kestrane::testing
