// Symbolic links, junctions and other reparse points are content of their folder and
// never a way into another: no folder is found through one, and the walk ends even
// where a link points back up the tree. The tree of links is the one of
// windows_link_tree.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "folder_is_empty.h"
#include "fs_ops.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"
#include "windows_link_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

using LinkTreeTest = testing::WindowsLinkTreeTest;

TEST_F(LinkTreeTest, LinksAreContentAndNeverEntered) {
    RecordingOutputs out;
    const ScanSummary summary = ScanInto(root_, out);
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
