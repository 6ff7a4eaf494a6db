// Symbolic links, junctions and other reparse points are content of their folder and
// never a way into another: no folder is found through one, and the walk ends even
// where a link points back up the tree. The tree is built here when this account can
// make links. Wine cannot make them, but shows POSIX symbolic links as reparse
// points: scripts/test-windows.sh makes the same tree with POSIX links and names
// its root in KESTRANE_TEST_LINK_TREE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "folder_is_empty.h"
#include "fs_ops.h"
#include "recording_outputs.h"
#include "remove_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

class LinkTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* prepared = std::getenv("KESTRANE_TEST_LINK_TREE");
        if (prepared != nullptr && *prepared != '\0') {
            root_ = testing::NativeFromUtf8(prepared);
        } else if (testing::CanMakeLinks()) {
            tree_ = std::make_unique<TempTree>(std::initializer_list<std::string_view>{
                "target/inner/", "holder/link -> ../target", "loop/back -> ..", "loop/e/"});
            root_ = tree_->root();
        } else {
            GTEST_SKIP() << "this account cannot make links, and KESTRANE_TEST_LINK_TREE names no tree";
        }
    }

    NativeString path(const wchar_t* relative) const { return root_ + L"\\" + relative; }

    std::unique_ptr<TempTree> tree_;
    NativeString root_;
};

TEST_F(LinkTreeTest, LinksAreContentAndNeverEntered) {
    RecordingOutputs out;
    StopFlag = 0;
    const ScanSummary summary = ScanFolder(root_, out);
    EXPECT_TRUE(summary.startListed);
    EXPECT_FALSE(summary.stopped);
    const std::set<NativeString> found(out.results.begin(), out.results.end());
    EXPECT_EQ(found, (std::set<NativeString>{path(L"target\\inner\\"), path(L"loop\\e\\")}));
    EXPECT_EQ(out.results.size(), found.size());
    EXPECT_FALSE(FolderIsEmpty(path(L"holder"))) << "a folder holding only a link is not empty";
}

TEST_F(LinkTreeTest, LinkIsNotRemovedAsAnEmptyFolder) {
    for (const NativeString& link : {path(L"holder\\link"), path(L"holder\\link\\"), path(L"loop\\back")}) {
        EXPECT_NE(RemoveEmptyFolder(link), 0);
    }
    EXPECT_FALSE(FolderIsEmpty(path(L"holder"))) << "the link is still there";
    EXPECT_FALSE(FolderIsEmpty(path(L"target"))) << "and so is what it points to";
}

}  // namespace
}  // namespace kestrane
