#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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

// The index against a plain count per path, over enough inserts that full tables
// hand their keys over to larger ones several times: paths listed twice and entries
// leaving arrive while keys are still on their way from one table to the next.
TEST(ResultIndex, AgreesWithAPlainCountWhileItsTablesGrow) {
    struct Case {
        const char* name;
        int paths;
        int repeatEvery;  // every so many new paths, an earlier one is listed again
        int eraseEvery;   // every so many new paths, an earlier entry leaves
    };
    const Case cases[] = {
        {"new paths only", 20000, 0, 0},
        {"some paths listed twice", 20000, 7, 0},
        {"entries leaving as others arrive", 20000, 5, 3},
        {"as many leaving as arriving", 9000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultIndex index;
        std::map<NativeString, int> expected;
        std::vector<NativeString> paths;
        const auto insert = [&](const NativeString& path) {
            index.insert(path);
            ++expected[path];
        };
        for (int i = 0; i < c.paths; ++i) {
            paths.push_back(NativeFromUtf8("/d/" + std::to_string(i) + "/"));
            insert(paths.back());
            if (c.repeatEvery != 0 && i % c.repeatEvery == 0) insert(paths[static_cast<std::size_t>(i / 2)]);
            if (c.eraseEvery != 0 && i % c.eraseEvery == 0) {
                const NativeString& leaving = paths[static_cast<std::size_t>(i * 7 / 8)];
                index.erase(leaving);
                if (const auto it = expected.find(leaving); it != expected.end() && --it->second == 0) {
                    expected.erase(it);
                }
            }
        }

        // Known exactly while some entry of the path is listed: the count of every
        // path made it through the moves from table to table.
        int wrong = 0;
        std::string firstWrong;
        const auto check = [&](const NativeString& path, bool listed) {
            if (index.contains(path) == listed) return;
            if (wrong++ == 0) firstWrong = std::to_string(&path - paths.data());
        };
        for (const NativeString& path : paths) {
            const auto it = expected.find(path);
            const int count = it == expected.end() ? 0 : it->second;
            check(path, count > 0);
            for (int k = 1; k < count; ++k) index.erase(path);
            check(path, count > 0);
            index.erase(path);
            check(path, false);
        }
        EXPECT_EQ(wrong, 0) << "first at path number " << firstWrong;
        EXPECT_FALSE(index.contains(NativeFromUtf8("/d/" + std::to_string(c.paths) + "/")));
    }
}

// insertNew against a plain set, over enough inserts that full tables hand their
// slots over to larger ones several times: it adds a path exactly when no entry of
// it is known, and adds one entry only, so a single erase forgets it again.
TEST(ResultIndex, InsertNewAddsExactlyWhatIsNotKnownWhileTablesGrow) {
    struct Case {
        const char* name;
        int paths;
        int askAgainEvery;  // every so many new paths, an earlier one is offered again
        int eraseEvery;     // every so many new paths, an earlier entry leaves
    };
    const Case cases[] = {
        {"new paths only", 20000, 0, 0},
        {"paths offered twice", 20000, 3, 0},
        {"entries leaving as others arrive", 20000, 4, 3},
        {"as many leaving as arriving", 9000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultIndex index;
        std::set<NativeString> known;
        std::vector<NativeString> paths;
        int wrong = 0;
        std::string firstWrong;
        const auto insertNew = [&](const NativeString& path) {
            if (index.insertNew(path) == known.insert(path).second) return;
            if (wrong++ == 0) firstWrong = std::to_string(&path - paths.data());
        };
        for (int i = 0; i < c.paths; ++i) {
            paths.push_back(NativeFromUtf8("/d/" + std::to_string(i) + "/"));
            insertNew(paths.back());
            if (c.askAgainEvery != 0 && i % c.askAgainEvery == 0) insertNew(paths[static_cast<std::size_t>(i / 2)]);
            if (c.eraseEvery != 0 && i % c.eraseEvery == 0) {
                const NativeString& leaving = paths[static_cast<std::size_t>(i * 7 / 8)];
                index.erase(leaving);
                known.erase(leaving);
            }
        }
        EXPECT_EQ(wrong, 0) << "first at path number " << firstWrong;

        // Known while offered and not erased since; one erase forgets it.
        wrong = 0;
        const auto check = [&](const NativeString& path, bool listed) {
            if (index.contains(path) == listed) return;
            if (wrong++ == 0) firstWrong = std::to_string(&path - paths.data());
        };
        for (const NativeString& path : paths) {
            check(path, known.count(path) == 1);
            index.erase(path);
            check(path, false);
        }
        EXPECT_EQ(wrong, 0) << "first at path number " << firstWrong;
    }
}

TEST(ResultIndex, InsertNewLeavesAPathListedTwiceAsItWas) {
    ResultIndex index;
    const NativeString a = NativeFromUtf8("/d/a/");
    index.insert(a);
    index.insert(a);
    EXPECT_FALSE(index.insertNew(a));
    index.erase(a);
    EXPECT_TRUE(index.contains(a));
    index.erase(a);
    EXPECT_FALSE(index.contains(a));
    EXPECT_TRUE(index.insertNew(a));
    EXPECT_FALSE(index.insertNew(NativeFromUtf8("/d/a/")));
    EXPECT_TRUE(index.insertNew(NativeFromUtf8("/d/a")));  // whole strings only
}

}  // namespace
}  // namespace kestrane
