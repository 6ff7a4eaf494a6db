// The prefetch alone: it must read every folder of the walk's future once, the
// first in the walk's order first, and never leave the tree through a link or a
// mount (a bind mount of an ancestor would make it go round for ever).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "path_rules.h"
#include "privileges_posix.h"
#include "read_prefetch_linux.h"
#include "search_rec.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

// The subfolders of `base` (ending in "/"), as a plain listing returns them.
std::vector<std::string> Subfolders(const std::string& base) {
    std::vector<std::string> names;
    TSearchRec rec;
    if (OpenListing(base + "*.*", faAnyFile, rec) == 0) {
        do {
            if (!IsDotEntry(rec.Name) && (rec.Attr & faDirectory) != 0 && (rec.Attr & faReparsePoint) == 0) {
                names.push_back(rec.Name);
            }
        } while (NextEntry(rec) == 0);
        CloseListing(rec);
    }
    return names;
}

// The reference: `relative` and every folder below it, depth first, in listing order.
void WalkOrder(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
    out.push_back(relative);
    for (const std::string& name : Subfolders(root + "/" + relative + "/")) WalkOrder(root, relative + "/" + name, out);
}

std::string Joined(const std::vector<std::string>& names, std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < names.size(); ++i) joined.append(names[i]).push_back('\0');
    return joined;
}

struct Reads {
    std::mutex mutex;
    std::vector<std::string> paths;
};

// `keep`: the listings are read in full and kept for the recorders, where the
// file system allows.
std::vector<std::string> Prefetch(const std::string& anchor, std::vector<ReadPrefetch::Seed> seeds,
                                  std::size_t threads, std::size_t keepOpen = 16, bool keep = false,
                                  const FolderNameFilter* passOver = nullptr) {
    PrefetchedListings listings;
    Reads reads;
    ReadPrefetch prefetch;
    prefetch.setOnRead([&reads](const std::string& path) {
        std::lock_guard lock(reads.mutex);
        reads.paths.push_back(path);
    });
    prefetch.start(threads, keepOpen, anchor, std::move(seeds), ReadOptions{.searchAlwaysAllowed = true},
                   keep ? &listings : nullptr, passOver);
    prefetch.waitUntilDone();
    prefetch.stop();
    return reads.paths;
}

TEST(ReadPrefetch, ReadsEveryFolderOfTheWalksFutureOnceFirstThingsFirst) {
    TempTree tree;
    for (int i = 0; i < 5; ++i) {
        std::string b = "b";
        b.append(std::to_string(i)).push_back('/');
        tree.add({b + "e/", b + "f/g/h/", b + "f/file", b + ".hidden/x/", b + "f/g/i/j/k/", b + "m/n/"});
        tree.add(b + "link -> ../b0");  // an entry, never entered
    }
    const std::string root = tree.root();
    const std::vector<std::string> tops = Subfolders(root + "/");
    ASSERT_EQ(tops.size(), 5u);
    const std::vector<std::string> inTop1 = Subfolders(root + "/" + tops[1] + "/");
    ASSERT_EQ(inTop1.size(), 4u);

    // From the start: everything below the anchor.
    std::vector<std::string> all;
    for (const std::string& top : tops) WalkOrder(root, top, all);
    const std::vector<ReadPrefetch::Seed> fromStart{{{}, "", Joined(tops, 0), 0}};

    // Mid-way, as the walk hands it over: inside tops[1], having entered its
    // second subfolder; what is still to come there, then the rest of the anchor.
    std::vector<std::string> midWay;
    for (std::size_t i = 2; i < inTop1.size(); ++i) WalkOrder(root, tops[1] + "/" + inTop1[i], midWay);
    for (std::size_t i = 2; i < tops.size(); ++i) WalkOrder(root, tops[i], midWay);
    // Seeds in any order: the order of the reads comes from their positions.
    const std::vector<ReadPrefetch::Seed> fromMidWay{{{}, "", Joined(tops, 2), 2},
                                                     {{1}, tops[1] + "/", Joined(inTop1, 2), 2}};

    struct Case {
        const char* name;
        const std::vector<ReadPrefetch::Seed>& seeds;
        const std::vector<std::string>& expected;
    };
    for (const Case& c : {Case{"from the start", fromStart, all}, Case{"mid-way", fromMidWay, midWay}}) {
        // Folders opened from the anchor's path only, from a folder kept open when
        // one is, and from their own folder each; with the listings kept, and not.
        for (const auto& [keepOpen, keep] : {std::pair<std::size_t, bool>{0, false}, {1, false}, {64, false},
                                             {0, true}, {1, true}, {64, true}}) {
            SCOPED_TRACE(std::string(c.name) + ", folders kept open: " + std::to_string(keepOpen) +
                         (keep ? ", listings kept" : ""));
            // One thread reads in exactly the walk's order.
            EXPECT_EQ(Prefetch(root, c.seeds, 1, keepOpen, keep), c.expected);
            // Many threads read the same folders, each once.
            std::vector<std::string> many = Prefetch(root, c.seeds, 8, keepOpen, keep);
            std::vector<std::string> expected = c.expected;
            std::sort(many.begin(), many.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(many, expected);
        }
    }
}

// A folder whose listing takes several reads (more than the prefetch's buffer
// holds, names long and short) is read to its end: every subfolder is warmed.
TEST(ReadPrefetch, ReadsALongListingToItsEnd) {
    TempTree tree;
    std::vector<std::string> expected{"big"};
    for (int i = 0; i < 700; ++i) {
        std::string name = std::to_string(i) + std::string(i % 3 == 0 ? 200 : i % 3 == 1 ? 40 : 1, 'n');
        tree.add("big/" + name + "/");
        expected.push_back("big/" + name);
        if (i % 100 == 0) {
            tree.add("big/" + name + "/below/");
            expected.push_back("big/" + name + "/below");
        }
    }
    tree.add("big/file");
    const std::string root = tree.root();
    for (const std::size_t threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::string> reads = Prefetch(root, {{{}, "", Joined(Subfolders(root + "/"), 0), 0}}, threads);
        std::sort(reads.begin(), reads.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reads, expected);
    }
}

// The walk never enters a folder the user excluded: neither does the prefetch,
// nor anything below it, whether a glob or a plain name excludes it and at any
// depth (the seeds are the walk's, which left the excluded ones out already).
TEST(ReadPrefetch, ReadsNothingTheUserExcluded) {
    TempTree tree{"a/cache/x/y/", "a/keep/cache/z/", "a/keep/b/", "a/.git/objects/", "cache/w/", "d/"};
    const std::string root = tree.root();
    std::vector<std::string> tops;
    for (const std::string& top : Subfolders(root + "/")) {
        if (top != "cache") tops.push_back(top);
    }
    const FolderNameFilter passOver({"cache", ".g?t"});
    const std::vector<std::string> expected{"a", "a/keep", "a/keep/b", "d"};
    for (const bool keep : {false, true}) {
        for (const std::size_t threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (keep ? ", listings kept" : ""));
            std::vector<std::string> reads = Prefetch(root, {{{}, "", Joined(tops, 0), 0}}, threads, 16, keep,
                                                      &passOver);
            std::sort(reads.begin(), reads.end());
            EXPECT_EQ(reads, expected);
        }
    }
}

TEST(ReadPrefetch, StaysOffMountsAndEndsBelowABindMountOfAnAncestor) {
    TempTree tree{"a/mnt/", "a/b/c/", "d/"};
    const std::string root = tree.root();
    const std::string at = tree.path("a/mnt");
    const testing::ChildOutcome outcome = testing::RunInChild(testing::ChildRights::PrivateMounts, [&] {
        if (mount(root.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("!cannot mount: ").append(std::strerror(errno));
        }
        std::vector<std::string> reads = Prefetch(root, {{{}, "", Joined(Subfolders(root + "/"), 0), 0}}, 4);
        umount2(at.c_str(), MNT_DETACH);
        std::sort(reads.begin(), reads.end());
        return testing::JoinWithNul(reads);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);
    EXPECT_EQ(testing::SplitAtNul(outcome.output), (std::vector<std::string>{"a", "a/b", "a/b/c", "d"}));
}

}  // namespace
}  // namespace kestrane
