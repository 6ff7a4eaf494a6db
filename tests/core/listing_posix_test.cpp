/*
 * Runs the search-record listing over a small tree and checks which names and attribute bits come
 * back. List makes the calls in the order they need: OpenListing, NextEntry until it returns
 * nonzero, then CloseListing. The fixture's tests vary the filter and the mask through it; the
 * last test calls the functions directly on patterns that fail to open.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "search_rec.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

// name -> attribute bits, for every entry a listing returns.
std::map<std::string, std::int32_t> List(const std::string& pattern, std::int32_t filter) {
    std::map<std::string, std::int32_t> seen;
    TSearchRec rec;
    if (OpenListing(pattern, filter, rec) != 0) return seen;
    // OpenListing already fills rec with the first entry, so rec is read before NextEntry is
    // called; a plain while loop would lose that entry.
    do {
        EXPECT_EQ(seen.count(rec.Name), 0u) << "returned twice: " << rec.Name;
        seen[rec.Name] = rec.Attr;
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
    EXPECT_EQ(rec.FindHandle, kNoListing);
    return seen;
}

class ListingTest : public ::testing::Test {
protected:
    TempTree tree{"sub/", ".hiddendir/", "plain.txt", ".hidden", "link -> sub", "noext"};
    // Built from tree, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string pattern = tree.root() + "/*.*";
};

TEST_F(ListingTest, AnyFileFilterReturnsEveryEntryWithItsBits) {
    const auto seen = List(pattern, faAnyFile);
    const std::map<std::string, std::int32_t> expected = {
        {".", faDirectory},
        {"..", faDirectory},
        {"sub", faDirectory},
        {".hiddendir", faDirectory | faHidden},
        {"plain.txt", 0},
        {".hidden", faHidden},
        {"link", faReparsePoint},  // a link to a folder is no folder to enter
        {"noext", 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ListingTest, FilterPassesOverEntriesWithBitsItLacks) {
    struct Case {
        std::int32_t filter;
        std::vector<std::string> names;
    };
    // A bit the filter lacks drops the entry: without faHidden, both .hidden and .hiddendir go.
    // The link passes even filter 0, so faReparsePoint does not count here. Names are in byte
    // order because List returns a map.
    const Case cases[] = {
        {faAnyFile & ~faHidden, {".", "..", "link", "noext", "plain.txt", "sub"}},
        {faAnyFile & ~faDirectory, {".hidden", "link", "noext", "plain.txt"}},
        {0, {"link", "noext", "plain.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<std::string> names;
        for (const auto& [name, attr] : List(pattern, c.filter)) names.push_back(name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ListingTest, MaskOtherThanAllMatchesByName) {
    const auto seen = List(tree.root() + "/*.txt", faAnyFile);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->first, "plain.txt");
}

TEST(Listing, FailureLeavesNothingOpen) {
    TempTree tree{"file.txt", "empty/"};
    for (const std::string& pattern : {tree.root() + "/missing/*.*", tree.root() + "/file.txt/*.*",
                                      tree.root() + "/empty/nomatch*"}) {
        SCOPED_TRACE(pattern);
        TSearchRec rec;
        EXPECT_NE(OpenListing(pattern, faAnyFile, rec), 0);
        EXPECT_EQ(rec.FindHandle, kNoListing);
        CloseListing(rec);  // closing a record with nothing open does nothing
        EXPECT_NE(NextEntry(rec), 0);
    }
}

}  // namespace
}  // namespace kestrane
