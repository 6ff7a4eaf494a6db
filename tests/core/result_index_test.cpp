#include <gtest/gtest.h>

#include "fs_ops.h"
#include "result_index.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;

TEST(ResultIndex, FollowsTheListThroughAppendRemoveAndClear) {
    ResultIndex index;
    const NativeString a = NativeFromUtf8("/d/a/");
    const NativeString b = NativeFromUtf8("/d/b/");
    EXPECT_FALSE(index.contains(a));

    index.insert(a);
    index.insert(b);
    EXPECT_TRUE(index.contains(a));
    EXPECT_TRUE(index.contains(b));
    EXPECT_FALSE(index.contains(NativeFromUtf8("/d/a")));  // whole strings only
    EXPECT_FALSE(index.contains(NativeFromUtf8("/d/")));

    index.erase(a);
    EXPECT_FALSE(index.contains(a));
    EXPECT_TRUE(index.contains(b));

    index.erase(a);  // an entry that is not there: no harm
    EXPECT_TRUE(index.contains(b));

    index.clear();
    EXPECT_FALSE(index.contains(b));
}

TEST(ResultIndex, RemovingOneOfTwoEqualEntriesKeepsTheOther) {
    ResultIndex index;
    const NativeString a = NativeFromUtf8("/d/a/");
    index.insert(a);
    index.insert(a);
    index.erase(a);
    EXPECT_TRUE(index.contains(a));
    index.erase(a);
    EXPECT_FALSE(index.contains(a));
}

}  // namespace
}  // namespace kestrane
