/*
 * Pins two path helpers with fixed inputs, comparing whole output strings for the first and a yes
 * or no answer for the second.
 */
#include <gtest/gtest.h>

#include "fs_ops.h"
#include "path_rules.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;

TEST(TrailingSeparator, IsAddedOnlyWhenMissing) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/"},          // the empty path becomes the root
        {"/", "/"},
        {"data", "data/"},
        {"data/", "data/"},
        {"data//", "data//"},  // never a second separator, never a normalisation
        {"a/b", "a/b/"},
        {"./", "./"},
    };
    for (const Case& c : cases) {
        // Names the failing path, since every row shares the one check below.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WithTrailingSeparator(NativeFromUtf8(c.path)), NativeFromUtf8(c.expected));
    }
}

TEST(DotEntries, AreExactlyTheTwoNames) {
    EXPECT_TRUE(IsDotEntry(KESTRANE_NATIVE(".")));
    EXPECT_TRUE(IsDotEntry(KESTRANE_NATIVE("..")));
    // Near misses: "..." and ".a" would pass a test for a leading dot, "a." one for a trailing
    // dot, and the empty name has no first character to look at.
    for (const auto* name : {KESTRANE_NATIVE("..."), KESTRANE_NATIVE(".a"), KESTRANE_NATIVE(""),
                             KESTRANE_NATIVE(". "), KESTRANE_NATIVE("a.")}) {
        EXPECT_FALSE(IsDotEntry(name));
    }
}

}  // namespace
}  // namespace kestrane
