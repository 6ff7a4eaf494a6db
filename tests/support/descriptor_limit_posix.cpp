/*
 * Lowers the soft RLIMIT_NOFILE and, where asked, fills free numbers until an exact count is left.
 * The factories all feed one constructor, which saves the old limit, sets the new one, counts what
 * is free below it and takes the surplus. The limit belongs to the whole process, so descriptors
 * opened elsewhere meanwhile alter the count.
 */
#include "descriptor_limit_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrane::testing {
namespace {

bool IsFree(rlim_t number) { return fcntl(static_cast<int>(number), F_GETFD) == -1 && errno == EBADF; }

rlim_t FreeBelow(rlim_t limit) {
    rlim_t free = 0;
    for (rlim_t number = 0; number < limit; ++number) free += IsFree(number);
    return free;
}

}  // namespace

DescriptorLimit DescriptorLimit::Soft(rlim_t soft) { return DescriptorLimit(soft, std::nullopt); }

DescriptorLimit DescriptorLimit::Spare(rlim_t spare) { return DescriptorLimit(std::nullopt, spare); }

DescriptorLimit DescriptorLimit::SpareUnder(rlim_t spare, rlim_t soft) { return DescriptorLimit(soft, spare); }

DescriptorLimit::DescriptorLimit(std::optional<rlim_t> soft, std::optional<rlim_t> spare) {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
        ADD_FAILURE() << "getrlimit(RLIMIT_NOFILE): " << std::strerror(errno);
        return;
    }
    rlim_t limit = 0;
    // With 0, 1, 2 and 4 open and a spare of 2, the free numbers are 3 and 5, so the search stops
    // at a limit of 6.
    if (!soft) {
        // The lowest limit with `spare` free numbers below it; where even the limit
        // now has fewer, the count after setting it says so.
        for (rlim_t free = 0; free < *spare && limit < saved_.rlim_cur; ++limit) free += IsFree(limit);
    } else {
        limit = std::min(*soft, spare ? saved_.rlim_cur : saved_.rlim_max);
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        ADD_FAILURE() << "setrlimit(RLIMIT_NOFILE) to " << limit << ": " << std::strerror(errno);
        return;
    }
    // Set before the steps that can still fail, so that the destructor restores the limit after an
    // early return too.
    changed_ = true;
    if (spare) {
        const rlim_t free = FreeBelow(limit);
        if (free < *spare) {
            ADD_FAILURE() << "only " << free << " descriptors free below the limit of " << limit << ", not " << *spare;
            return;
        }
        // With 10 free and a spare of 3, this opens 7.
        for (rlim_t left = free; left > *spare; --left) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ADD_FAILURE() << "cannot take a descriptor of /dev/null with " << left << " free: "
                              << std::strerror(errno);
                return;
            }
            taken_.push_back(fd);
        }
    }
    held_ = true;
}

// The source is left with nothing to close or restore, so its destructor cannot undo the limit
// while the new object holds it.
DescriptorLimit::DescriptorLimit(DescriptorLimit&& other) noexcept
    : saved_(other.saved_),
      changed_(std::exchange(other.changed_, false)),
      held_(other.held_),
      taken_(std::exchange(other.taken_, {})) {}

DescriptorLimit::~DescriptorLimit() {
    for (const int fd : taken_) close(fd);
    if (changed_ && setrlimit(RLIMIT_NOFILE, &saved_) != 0) {
        ADD_FAILURE() << "setrlimit(RLIMIT_NOFILE) back to " << saved_.rlim_cur << ": " << std::strerror(errno);
    }
}

}  // namespace kestrane::testing
