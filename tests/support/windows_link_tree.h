// The tree of links the Windows tests share: a link to a folder holding an empty
// folder, a link to an empty folder, and a link back up the tree. It is made here
// when this account can make links. Wine cannot make them, but shows POSIX symbolic
// links as reparse points: scripts/test-windows.sh makes the same tree with POSIX
// links and names its root in KESTRANE_TEST_LINK_TREE.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fs_ops.h"
#include "native_string.h"
#include "temp_tree.h"

namespace kestrane::testing {

class WindowsLinkTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* prepared = std::getenv("KESTRANE_TEST_LINK_TREE");
        if (prepared != nullptr && *prepared != '\0') {
            root_ = NativeFromUtf8(prepared);
        } else if (CanMakeLinks()) {
            tree_ = std::make_unique<TempTree>(std::initializer_list<std::string_view>{
                "target/inner/", "holder/link -> ../target", "holder/empty-link -> ../loop/e", "loop/back -> ..",
                "loop/e/"});
            root_ = tree_->root();
        } else {
            GTEST_SKIP() << "this account cannot make links, and KESTRANE_TEST_LINK_TREE names no tree";
        }
    }

    // `relative` with "\" between its names.
    NativeString path(const wchar_t* relative) const { return root_ + L"\\" + relative; }

    std::unique_ptr<TempTree> tree_;
    NativeString root_;
};

}  // namespace kestrane::testing
