// The listings kept for the recorders: a listing is taken once, only by one
// standing in the folder it was read in, and the room stays bounded however
// listings come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <deque>
#include <map>
#include <random>
#include <string>

#include "prefetched_listings_linux.h"

namespace kestrane {
namespace {

constexpr dev_t kDevice = 7;
const std::string kAnchor = "/start/";

FolderEntries ListingNamed(const std::string& name, std::size_t files = 1) {
    FolderEntries entries;
    for (std::size_t i = 0; i < files; ++i) entries.add(name + "-" + std::to_string(i), false);
    entries.setComplete(true);
    return entries;
}

TEST(PrefetchedListings, ATakerGetsAListingOnceAndOnlyInTheFolderItWasReadIn) {
    struct Case {
        const char* name;
        std::string base;  // where the taker stands
        FileId parent;     // the folder it stands in
        bool taken;
    };
    for (const Case& c : {
             Case{"the folder it was read in", kAnchor + "a/b/", {kDevice, 40}, true},
             Case{"another folder in its parent's place", kAnchor + "a/b/", {kDevice, 41}, false},
             Case{"the same inode on another device", kAnchor + "a/b/", {kDevice + 1, 40}, false},
             Case{"another path", kAnchor + "a/c/", {kDevice, 40}, false},
             Case{"no final separator", kAnchor + "a/b", {kDevice, 40}, false},
             Case{"below another start", "/other/a/b/", {kDevice, 40}, false},
         }) {
        SCOPED_TRACE(c.name);
        PrefetchedListings listings;
        listings.open(kAnchor, kDevice, 8, 1 << 20);
        FolderEntries kept = ListingNamed("b");
        ASSERT_TRUE(listings.put("a/b", kept, /*self=*/50, /*parent=*/40));

        FolderEntries taken;
        ino_t self = 0;
        EXPECT_EQ(listings.take(c.base, c.parent, taken, self), c.taken);
        if (c.taken) {
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken.nameOf(taken[0]), "b-0");
            EXPECT_EQ(self, 50u);
            FolderEntries again;
            EXPECT_FALSE(listings.take(c.base, c.parent, again, self)) << "taken twice";
        }
    }
}

TEST(PrefetchedListings, AListingReadTwiceIsKeptOnce) {
    PrefetchedListings listings;
    listings.open(kAnchor, kDevice, 8, 1 << 20);
    FolderEntries first = ListingNamed("first");
    FolderEntries second = ListingNamed("second");
    ASSERT_TRUE(listings.put("a", first, 2, 1));
    EXPECT_FALSE(listings.put("a", second, 2, 1));
    FolderEntries taken;
    ino_t self = 0;
    ASSERT_TRUE(listings.take(kAnchor + "a/", {kDevice, 1}, taken, self));
    EXPECT_EQ(taken.nameOf(taken[0]), "first-0");
}

// Random keeps and takes against a plain model, in a table small enough that
// probes run into each other and every removal moves others back: whatever is
// kept can be found, whatever was taken or dropped cannot, and the room holds.
TEST(PrefetchedListings, KeepsAndTakesAgreeWithAPlainModel) {
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration staleAfter;  // 0: the oldest is always stale
        std::size_t slots;
        std::size_t bytes;
    };
    for (const Case& c : {Case{"full: refused", std::chrono::hours(1), 8, 1 << 20},
                          Case{"full: the oldest dropped", std::chrono::steady_clock::duration::zero(), 8, 1 << 20},
                          Case{"bytes run out first: refused", std::chrono::hours(1), 64, 4096},
                          Case{"bytes run out first: dropped", std::chrono::steady_clock::duration::zero(), 64, 4096}}) {
        SCOPED_TRACE(c.name);
        const bool dropsOldest = c.staleAfter == std::chrono::steady_clock::duration::zero();
        PrefetchedListings listings;
        listings.open(kAnchor, kDevice, c.slots, c.bytes, c.staleAfter);
        std::map<std::string, ino_t> model;  // path: self
        std::deque<std::string> order;       // kept, oldest first
        std::mt19937 random(42);
        std::size_t refused = 0;
        std::size_t taken = 0;
        for (int step = 0; step < 20000; ++step) {
            const std::string path = "d" + std::to_string(random() % 40) + "/e" + std::to_string(random() % 3);
            const auto self = static_cast<ino_t>(std::hash<std::string>()(path) | 1);
            if (random() % 2 == 0) {
                FolderEntries entries = ListingNamed(path, 1 + random() % 4);
                const std::size_t droppedBefore = listings.dropped();
                const bool kept = listings.put(path, entries, self, 1);
                // What was dropped to make room went oldest first.
                for (std::size_t i = droppedBefore; i < listings.dropped(); ++i) {
                    ASSERT_FALSE(order.empty());
                    model.erase(order.front());
                    order.pop_front();
                }
                if (kept) {
                    EXPECT_TRUE(model.emplace(path, self).second) << path << " kept twice";
                    order.push_back(path);
                } else if (model.count(path) == 0) {
                    ++refused;
                    EXPECT_FALSE(dropsOldest) << path << " refused, though the oldest could go";
                }
            } else {
                FolderEntries entries;
                ino_t found = 0;
                const bool got = listings.take(kAnchor + path + "/", {kDevice, 1}, entries, found);
                const auto known = model.find(path);
                ASSERT_EQ(got, known != model.end()) << path;
                if (got) {
                    EXPECT_EQ(found, known->second);
                    ASSERT_GE(entries.size(), 1u);
                    EXPECT_EQ(entries.nameOf(entries[0]), path + "-0");
                    model.erase(known);
                    std::erase(order, path);
                    ++taken;
                }
            }
            ASSERT_LE(model.size(), c.slots);
        }
        EXPECT_GT(taken, 200u);  // the takes were not all misses
        if (dropsOldest) {
            EXPECT_GT(listings.dropped(), 0u);
        } else {
            EXPECT_EQ(listings.dropped(), 0u);
            EXPECT_GT(refused, 0u);
        }
    }
}

// A folder a taker read itself is not kept when the prefetch comes with it later
// (or at the same time): nobody would take that listing, and it would only take
// up room until it was stale.
TEST(PrefetchedListings, AFolderATakerReadItselfIsNotKeptWhenThePrefetchComesWithIt) {
    struct Case {
        const char* name;
        std::string noted;  // the taker's full path
        bool kept;
    };
    for (const Case& c : {
             Case{"that folder", kAnchor + "a/b/", false},
             Case{"another folder", kAnchor + "a/c/", true},
             Case{"its parent", kAnchor + "a/", true},
             Case{"no final separator", kAnchor + "a/b", true},
             Case{"below another start", "/other/a/b/", true},
         }) {
        SCOPED_TRACE(c.name);
        PrefetchedListings listings;
        listings.open(kAnchor, kDevice, 8, 1 << 20);
        listings.noteReadElsewhere(c.noted);
        FolderEntries entries = ListingNamed("b");
        EXPECT_EQ(listings.put("a/b", entries, 50, 40), c.kept);
        FolderEntries taken;
        ino_t self = 0;
        EXPECT_EQ(listings.take(kAnchor + "a/b/", {kDevice, 40}, taken, self), c.kept);
    }
}

// The prefetch waits for room before it reads another folder: while the room is
// full and nothing in it is stale, until a taker makes room, it is told to stop,
// or the most it may wait has passed.
TEST(PrefetchedListings, AWaitForRoomEndsOnlyWhenThereIsRoomOrNoPointInWaiting) {
    using namespace std::chrono_literals;
    enum class Then { Nothing, Take, Stop };
    struct Case {
        const char* name;
        std::size_t kept;  // of two slots
        std::chrono::steady_clock::duration staleAfter;
        std::chrono::steady_clock::duration most;
        Then then;
        bool waits;  // still waiting a while later, before `then`
    };
    for (const Case& c : {
             Case{"room left", 1, 1h, 1h, Then::Nothing, false},
             Case{"full, the oldest stale", 2, 0s, 1h, Then::Nothing, false},
             Case{"full, until a listing is taken", 2, 1h, 1h, Then::Take, true},
             Case{"full, until told to stop", 2, 1h, 1h, Then::Stop, true},
             Case{"full, for the most it may wait", 2, 1h, 50ms, Then::Nothing, false},
         }) {
        SCOPED_TRACE(c.name);
        PrefetchedListings listings;
        listings.open(kAnchor, kDevice, 2, 1 << 20, c.staleAfter);
        for (std::size_t i = 0; i < c.kept; ++i) {
            FolderEntries entries = ListingNamed("f");
            ASSERT_TRUE(listings.put("f" + std::to_string(i), entries, 2, 1));
        }
        std::atomic<bool> stopping{false};
        const auto started = std::chrono::steady_clock::now();
        auto waited = std::async(std::launch::async, [&] { listings.waitForRoom(64, c.most, stopping); });
        if (c.waits) {
            EXPECT_EQ(waited.wait_for(200ms), std::future_status::timeout) << "did not wait";
        }
        if (c.then == Then::Take) {
            FolderEntries entries;
            ino_t self = 0;
            ASSERT_TRUE(listings.take(kAnchor + "f0/", {kDevice, 1}, entries, self));
        } else if (c.then == Then::Stop) {
            stopping = true;
            listings.wakeWaiters();
        }
        ASSERT_EQ(waited.wait_for(10s), std::future_status::ready) << "still waiting";
        if (c.most < 1h) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, c.most);
        }
    }
}

}  // namespace
}  // namespace kestrane
