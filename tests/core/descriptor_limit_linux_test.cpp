// The tests of descriptor shortages stand on DescriptorLimit: it must leave
// exactly the descriptors asked for, give back every one it took and the limit it
// found, and say so when it cannot.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "descriptor_limit_posix.h"
#include "open_descriptors_linux.h"

namespace kestrane {
namespace {

using testing::DescriptorLimit;
using testing::OpenDescriptors;

// A getrlimit that fails is reported without ending the test, and the caller then gets the zeroed
// struct.
rlimit CurrentLimit() {
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0) << std::strerror(errno);
    return limit;
}

struct SpareCase {
    const char* name;
    rlim_t spare;
    std::optional<rlim_t> under;  // unset: the limit lowered to what is spare
};

TEST(DescriptorLimitTest, LeavesExactlyTheSpareDescriptorsAndGivesBackWhatItTook) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
    // The cases run in turn against one baseline, so a descriptor or limit not given back by one
    // of them shows in the check at its end.
    const SpareCase cases[] = {
        {"one, limit lowered", 1, std::nullopt},
        {"five, limit lowered", 5, std::nullopt},
        {"one under 64", 1, 64},
        {"five under 64", 5, 64},
    };
    // A hole below the descriptors open now: it counts as free, and must be
    // among the spare ones, not taken past them.
    const int hole = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Open takes the lowest free number, so this one normally lands above the first. Closing the
    // first then leaves a gap below a descriptor still in use: with 3 and 4 opened, 3 is free and
    // 4 is not.
    const int above = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(hole, 0);
    ASSERT_GE(above, 0);
    close(hole);
    // Both baselines are read after the hole is made, so they count the descriptor above it but
    // not the hole.
    const rlimit before = CurrentLimit();
    const long openBefore = OpenDescriptors();
    ASSERT_GE(openBefore, 0);
    for (const SpareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> opened;
        {
            const auto limit = c.under ? DescriptorLimit::SpareUnder(c.spare, *c.under) : DescriptorLimit::Spare(c.spare);
            ASSERT_TRUE(limit.held());
            if (c.under) {
                // A soft limit already below the one asked for stays as it is, hence the smaller
                // of the two.
                EXPECT_EQ(CurrentLimit().rlim_cur, std::min(*c.under, before.rlim_cur));
            }
            EXPECT_EQ(CurrentLimit().rlim_max, before.rlim_max);
            for (rlim_t i = 0; i < c.spare; ++i) {
                const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                EXPECT_GE(fd, 0) << "descriptor " << i + 1 << " of " << c.spare << ": " << std::strerror(errno);
                if (fd >= 0) opened.push_back(fd);
            }
            if (!c.under && !opened.empty()) {
                // The last descriptor opened has the highest number, as the lowest free one is
                // handed out each time. If the only spare number is a hole at 3, the limit is 4,
                // even with descriptor 4 still open.
                EXPECT_EQ(CurrentLimit().rlim_cur, static_cast<rlim_t>(opened.back()) + 1)
                    << "the limit just past the last spare number";
            }
            const int past = open("/dev/null", O_RDONLY | O_CLOEXEC);
            // Saved at once, because later calls may overwrite errno.
            const int error = errno;
            if (past >= 0) opened.push_back(past);
            EXPECT_LT(past, 0) << "one more than spare";
            if (past < 0) {
                EXPECT_EQ(error, EMFILE) << std::strerror(error);
            }
            // Closed before the count after this block, which then shows only what the limit
            // itself kept.
            for (const int fd : opened) close(fd);
        }
        EXPECT_EQ(CurrentLimit().rlim_cur, before.rlim_cur) << "the limit put back";
        EXPECT_EQ(OpenDescriptors(), openBefore) << "every descriptor taken given back";
    }
    close(above);
}

TEST(DescriptorLimitTest, SetsTheSoftLimitWithinTheHardOneUntilItGoes) {
    const rlimit before = CurrentLimit();
    std::vector<std::pair<rlim_t, rlim_t>> asked = {{32, 32}, {100, std::min<rlim_t>(100, before.rlim_max)}};
    // Asking for one more than the hard limit must yield the hard limit. An infinite one is left
    // out, since adding one to it would wrap to 0.
    if (before.rlim_max != RLIM_INFINITY) asked.emplace_back(before.rlim_max + 1, before.rlim_max);
    for (const auto& [soft, expected] : asked) {
        SCOPED_TRACE("asked for " + std::to_string(soft));
        {
            std::optional<DescriptorLimit> limit;
            // The temporary is destroyed at the end of this statement; if it restored the old
            // limit, the checks below would see that instead.
            limit.emplace(DescriptorLimit::Soft(soft));  // moved in: the one moved from puts nothing back
            ASSERT_TRUE(limit->held());
            EXPECT_EQ(CurrentLimit().rlim_cur, expected);
            EXPECT_EQ(CurrentLimit().rlim_max, before.rlim_max);
        }
        EXPECT_EQ(CurrentLimit().rlim_cur, before.rlim_cur);
    }
}

TEST(DescriptorLimitTest, MoreSpareThanTheLimitLeavesIsAFailureThatSaysWhy) {
    // This stays in force throughout, so asking for 64 still means 16 and both rounds expect the
    // same message.
    const auto low = DescriptorLimit::Soft(16);
    ASSERT_TRUE(low.held());
    for (const bool under : {false, true}) {
        SCOPED_TRACE(under ? "under a limit" : "limit lowered");
        // Exactly one nonfatal failure with this text must arise inside, so a limit that wrongly
        // reports itself held adds a second and fails the test.
        EXPECT_NONFATAL_FAILURE(
            {
                const auto limit = under ? DescriptorLimit::SpareUnder(100, 64) : DescriptorLimit::Spare(100);
                EXPECT_FALSE(limit.held());
            },
            "descriptors free below the limit of 16");
        // The failed attempt must leave the outer limit untouched.
        EXPECT_EQ(CurrentLimit().rlim_cur, 16u);
    }
}

}  // namespace
}  // namespace kestrane
