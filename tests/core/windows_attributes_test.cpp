// Hidden and system entries, and the listing's filter, on Windows file systems.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_is_empty.h"
#include "fs_ops.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "search_rec.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;
using testing::TempTree;

// Sets `bits` on an entry and reports whether the file system kept them. Wine keeps
// hidden and system on files but not on folders; a folder whose name starts with a
// dot is hidden there all the same.
bool Mark(const NativeString& path, DWORD bits) {
    const DWORD before = GetFileAttributesW(path.c_str());
    if (before == INVALID_FILE_ATTRIBUTES) return false;
    SetFileAttributesW(path.c_str(), before | bits);
    const DWORD after = GetFileAttributesW(path.c_str());
    return after != INVALID_FILE_ATTRIBUTES && (after & bits) == bits;
}

struct MarkedCase {
    const char* name;
    const char* entry;  // relative to the tree's root
    DWORD bits;
};

void PrintTo(const MarkedCase& c, std::ostream* os) { *os << c.name; }

const MarkedCase kMarkedFiles[] = {
    {"HiddenFile", "holder/secret.txt", FILE_ATTRIBUTE_HIDDEN},
    {"SystemFile", "holder/desktop.ini", FILE_ATTRIBUTE_SYSTEM},
    {"HiddenSystemFile", "holder/thumbs.db", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
};

class MarkedFileTest : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedFileTest, IsContentThatKeepsItsFolderFromBeingEmpty) {
    const MarkedCase& c = GetParam();
    TempTree tree{c.entry, "other/"};
    ASSERT_TRUE(Mark(tree.path(c.entry), c.bits)) << "the file system did not keep the attribute";

    EXPECT_FALSE(FolderIsEmpty(tree.path("holder")));
    EXPECT_EQ(tree.relative(testing::RecordedScan(tree.root()).results), std::vector<NativeString>{L"other\\"});

    // The listing reports the bits as the file system gives them.
    TSearchRec rec;
    ASSERT_EQ(OpenListing(tree.path("holder/*.*"), faAnyFile, rec), 0);
    std::int32_t attr = 0;
    do {
        if (rec.Name != L"." && rec.Name != L"..") attr = rec.Attr;
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
    EXPECT_EQ(attr & static_cast<std::int32_t>(c.bits), static_cast<std::int32_t>(c.bits));
    EXPECT_EQ(attr & faDirectory, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkedFileTest, ::testing::ValuesIn(kMarkedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

const MarkedCase kMarkedFolders[] = {
    {"HiddenFolder", ".cache/", FILE_ATTRIBUTE_HIDDEN},
    {"SystemFolder", "sys/", FILE_ATTRIBUTE_SYSTEM},
    {"HiddenSystemFolder", "both/", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
};

class MarkedFolderTest : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedFolderTest, IsFoundWhenEmpty) {
    const MarkedCase& c = GetParam();
    TempTree tree{c.entry, "full/file.txt"};
    if (!Mark(tree.path(c.entry), c.bits)) GTEST_SKIP() << "this file system keeps no such attribute on folders";

    EXPECT_TRUE(FolderIsEmpty(tree.path(c.entry)));
    EXPECT_EQ(tree.relative(testing::RecordedScan(tree.root()).results), std::vector<NativeString>{NativeFromUtf8(c.entry)});
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkedFolderTest, ::testing::ValuesIn(kMarkedFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// What a listing opened with a filter returns: entries carrying a hidden, system or
// directory bit that the filter lacks are passed over, the first entry included.
TEST(ListingFilter, PassesOverTheBitsTheFilterLacks) {
    TempTree tree{"d/plain.txt", "d/hidden.txt", "d/system.txt", "d/sub/"};
    ASSERT_TRUE(Mark(tree.path("d/hidden.txt"), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Mark(tree.path("d/system.txt"), FILE_ATTRIBUTE_SYSTEM));

    struct Case {
        const char* name;
        std::int32_t filter;
        std::vector<NativeString> expected;  // sorted
    };
    const Case cases[] = {
        {"every entry", faAnyFile, {L".", L"..", L"hidden.txt", L"plain.txt", L"sub", L"system.txt"}},
        {"no hidden", faAnyFile & ~faHidden, {L".", L"..", L"plain.txt", L"sub", L"system.txt"}},
        {"no system", faAnyFile & ~faSysFile, {L".", L"..", L"hidden.txt", L"plain.txt", L"sub"}},
        {"no folders", faAnyFile & ~faDirectory, {L"hidden.txt", L"plain.txt", L"system.txt"}},
        {"plain files only", faReadOnly | faArchive, {L"plain.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSearchRec rec;
        ASSERT_EQ(OpenListing(tree.path("d/*.*"), c.filter, rec), 0);
        EXPECT_EQ(rec.ExcludeAttr, ExcludeAttrFor(c.filter));
        std::vector<NativeString> names;
        do {
            names.push_back(rec.Name);
        } while (NextEntry(rec) == 0);
        CloseListing(rec);
        EXPECT_EQ(rec.FindHandle, kNoListing);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expected);
    }
}

TEST(ListingFilter, ListingWithNothingReturnedOpensNothing) {
    TempTree tree{"d/hidden.txt"};
    ASSERT_TRUE(Mark(tree.path("d/hidden.txt"), FILE_ATTRIBUTE_HIDDEN));
    TSearchRec rec;
    EXPECT_EQ(OpenListing(tree.path("d/*.*"), faAnyFile & ~(faHidden | faDirectory), rec), ERROR_NO_MORE_FILES);
    EXPECT_EQ(rec.FindHandle, kNoListing);
    EXPECT_NE(OpenListing(tree.path("missing/*.*"), faAnyFile, rec), 0);
    EXPECT_EQ(rec.FindHandle, kNoListing);
    CloseListing(rec);  // nothing open: nothing happens
    EXPECT_EQ(rec.FindHandle, kNoListing);
    EXPECT_NE(NextEntry(rec), 0);
}

}  // namespace
}  // namespace kestrane
