/*
 * Builds a folder tree on disk from short text entries and takes it down again. Each entry is
 * sorted into link, folder or file, and missing parents are made first. Whatever is made goes into
 * one list in creation order, which the destructor walks backwards. A separate set of native paths
 * keeps a folder from being made twice.
 */
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "display_text.h"
#include "fs_ops.h"
#include "remove_folder.h"

namespace kestrane::testing {
namespace {

constexpr std::string_view kLinkArrow = " -> ";

}  // namespace

TempTree::TempTree() : root_(MakeTempRoot()) {
    if (root_.empty()) ADD_FAILURE() << "cannot make a temporary folder";
}

TempTree::TempTree(std::initializer_list<std::string_view> entries) : TempTree() { add(entries); }

TempTree::~TempTree() {
    // Only what this fixture made is removed, and folders only by the
    // remove-empty-folder call: anything unexpected left inside stays on the disk.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        // Going backwards, a folder's contents come before the folder itself, which must be empty
        // by its turn.
        const int rc = it->isFolder ? RemoveEmptyFolder(it->path) : RemoveFile(it->path);
        (void)rc;  // already removed by the test itself: fine
    }
    if (RemoveEmptyFolder(root_) != 0) {
        std::fprintf(stderr, "note: temporary folder %s was not empty at the end and stays\n",
                     DisplayUtf8(root_).c_str());
    }
}

NativeString TempTree::path(std::string_view relative) const {
    NativeString result = root_;
    if (!relative.empty()) {
        result.push_back(kSeparator);
        result += NativeFromUtf8(relative);
    }
    return result;
}

void TempTree::add(std::initializer_list<std::string_view> entries) {
    for (std::string_view entry : entries) add(entry);
}

void TempTree::add(std::string_view entry) {
    // Looked for before the final "/", so "l -> a/" is a link and not a folder.
    const std::size_t arrow = entry.find(kLinkArrow);
    if (arrow != std::string_view::npos) {
        const std::string_view link = entry.substr(0, arrow);
        const std::size_t slash = link.rfind('/');
        // For "holder/link -> ../target" this makes "holder/", keeping the slash that ensureFolder
        // expects. The target gets no such call, so it needs an entry of its own.
        if (slash != std::string_view::npos) ensureFolder(link.substr(0, slash + 1));
        const int rc = MakeFolderLink(path(link), NativeFromUtf8(entry.substr(arrow + kLinkArrow.size())));
        ASSERT_EQ(rc, 0) << "cannot make link " << entry;
        made_.push_back({path(link), false});
    } else if (!entry.empty() && entry.back() == '/') {
        ensureFolder(entry);
    } else {
        addFile(entry);
    }
}

void TempTree::addFile(std::string_view relative, std::string_view content) {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos) ensureFolder(relative.substr(0, slash + 1));
    const int rc = MakeFile(path(relative), content);
    ASSERT_EQ(rc, 0) << "cannot make file " << relative;
    made_.push_back({path(relative), false});
}

void TempTree::ensureFolder(std::string_view relative) {
    // `relative` ends in "/". Parents first; a folder already made is passed by, so
    // a chain built level by level costs one check per level.
    std::string_view folder = relative.substr(0, relative.size() - 1);
    // Ends the recursion for an entry that starts with "/", where no name is left before the
    // slash.
    if (folder.empty()) return;
    const NativeString native = path(folder);
    if (folders_.count(native) != 0) return;
    const std::size_t slash = folder.rfind('/');
    // For "a/b/" this call makes "a" before "a/b" is made below, so parents also come first in
    // made_.
    if (slash != std::string_view::npos) ensureFolder(folder.substr(0, slash + 1));
    const int rc = MakeFolder(native);
    ASSERT_EQ(rc, 0) << "cannot make folder " << folder.substr(0, 200);
    // Recorded only after MakeFolder succeeded, so the destructor never tries to remove a folder
    // this fixture failed to make.
    made_.push_back({native, true});
    folders_.insert(native);
}

std::vector<NativeString> TempTree::relative(const std::vector<NativeString>& paths) const {
    std::vector<NativeString> out;
    const NativeString prefix = root_ + kSeparator;
    for (const NativeString& p : paths) {
        // The prefix includes the separator, so a sibling whose name merely begins like the root's
        // does not match. Paths outside the root stay whole, which makes them show up in a
        // comparison.
        out.push_back(p.compare(0, prefix.size(), prefix) == 0 ? p.substr(prefix.size()) : p);
    }
    return out;
}

}  // namespace kestrane::testing
