// Listings the prefetch read, kept for the recorders, so that a folder read from
// the disk by the prefetch is not read a second time, from memory, by whoever
// records it. On a cold cache both reads cost about the same on the processor;
// with two cores busy, that second read was most of what the scan spent beyond
// the minimal walk.
//
// A listing is taken once, by its path below the start folder, and only by one
// standing in the folder the prefetch found it in: that folder's device is the
// prefetch's (which crosses no mount) and its inode the one the listing's ".."
// entry names. The listing's own "." entry then gives the identity of the folder
// taken, checked when the taker opens it later. So this is offered only on file
// systems known to give dot entries the inodes that statx gives (ext2/3/4, XFS,
// tmpfs), and not where a folder may root a subvolume.
//
// The room is bounded, in listings and in bytes. When it is full, a listing is
// not kept, unless the oldest kept has waited so long that nobody is going to
// take it (a folder a recorder read before the prefetch kept it, a subtree left
// out): the listings kept are those the recorders need first, as the prefetch
// reads in the walk's order. The prefetch waits for room before it reads
// another folder (waitForRoom): many reads at a time, it can run so far ahead of
// the recorders that most of what it reads is refused, and the recorders then
// read it all again. A folder that a taker had to read itself (mostly one the
// prefetch was reading at the same time) is noted, and its listing is not kept
// when the prefetch comes with it: it would wait in the room, that nobody takes,
// until it is stale, and a room full of such listings kept the prefetch waiting
// while the takers read everything themselves. Storage is handed on between the
// prefetch, the slots and the takers, so that keeping and taking a listing costs
// no allocation once the slots are made.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "folder_entries.h"
#include "path_rules.h"
#include "read_folder_linux.h"

namespace kestrane {

class PrefetchedListings {
public:
    // Whether listings read at `fd` (the start folder) can be offered: a file
    // system that names dot entries by their inodes, and no subvolume in reach.
    // Sets `device` to the folder's.
    static bool Offerable(int fd, dev_t& device);

    // A listing kept this long has been passed by: the recorders read that folder
    // themselves, or left it out.
    static constexpr std::chrono::milliseconds kStaleAfter{500};

    // From now on, listings read below `anchor` (the start folder's path, ending
    // in "/") on `device` are kept: at most `slots` of them, holding at most
    // `byteLimit` in all; room is made by dropping one kept for `staleAfter`.
    void open(std::string anchor, dev_t device, std::size_t slots, std::size_t byteLimit,
              std::chrono::steady_clock::duration staleAfter = kStaleAfter);
    // Whether listings are being kept. Costs one load: asked for every folder.
    bool active() const { return active_.load(std::memory_order_relaxed); }

    // Keeps `entries`, the complete listing of the folder at `path` below the
    // anchor (no final "/"), whose "." and ".." entries name `self` and `parent`;
    // when the room is full, only in place of one kept for staleAfter. `entries`
    // is then left with storage for the next listing. False when it is not kept
    // (no room, or a listing of `path` is kept already): `entries` is as it was.
    bool put(std::string_view path, FolderEntries& entries, ino_t self, ino_t parent);

    // The listing of the folder `base` (its full path, ending in "/"), when one is
    // kept and the folder `parent` is the one it was read in: swapped into
    // `entries`, with the inode it names itself by. Either way the kept one is gone.
    bool take(std::string_view base, const FileId& parent, FolderEntries& entries, ino_t& self);

    // Waits while a listing of `typicalBytes` would find no room, at most `most`,
    // and not once `stopping` is set (set it, then call wakeWaiters). A taker
    // making room wakes one waiter.
    void waitForRoom(std::size_t typicalBytes, std::chrono::steady_clock::duration most,
                     const std::atomic<bool>& stopping);
    void wakeWaiters();

    // A taker read the folder `base` (its full path, ending in "/") itself: no
    // listing of it is kept from now on (within a bound on such notes).
    void noteReadElsewhere(std::string_view base);

    // Listings taken, and listings dropped untaken, so far (for tests).
    std::size_t taken() const { return taken_.load(std::memory_order_relaxed); }
    std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::string path;
        FolderEntries entries;
        std::uint64_t hash = 0;
        ino_t self = 0;
        ino_t parent = 0;
        std::size_t bytes = 0;
        std::chrono::steady_clock::time_point kept;
        std::uint32_t generation = 0;  // counts its uses: a stale place in the order is told
        bool used = false;
    };
    struct Place {
        std::uint32_t slot;  // kNone for a gap
        std::uint32_t tag;   // the high half of the slot's hash
    };
    struct InOrder {
        std::uint32_t slot;
        std::uint32_t generation;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::uint32_t find(std::string_view path, std::uint64_t hash) const;
    void index(std::uint32_t slot);
    void unindex(std::uint32_t slot);
    void release(std::uint32_t slot);
    bool belowAnchor(std::string_view base, std::string_view& path) const;
    const Slot* oldestKept();
    bool dropOldestIfStale(std::chrono::steady_clock::time_point now);
    bool roomFor(std::size_t bytes) const;
    bool full(std::size_t bytes, std::chrono::steady_clock::time_point now);
    void compactOrder();

    std::atomic<bool> active_{false};
    std::mutex mutex_;
    std::condition_variable room_;  // a listing taken
    std::string anchor_;
    dev_t device_ = 0;
    std::size_t byteLimit_ = 0;
    std::chrono::steady_clock::duration staleAfter_{};
    std::size_t bytes_ = 0;
    std::size_t mostSlots_ = 0;
    std::size_t used_ = 0;                // slots holding a listing
    std::deque<Slot> slots_;              // made as they are needed, up to mostSlots_, never moved
    std::vector<std::uint32_t> free_;     // slots made and not in use
    std::deque<InOrder> order_;           // oldest first; see compactOrder
    std::vector<Place> table_;            // open addressing by hash
    std::vector<FolderEntries> spares_;   // storage for the prefetch's next listings
    // Folders the takers read themselves, by path below the anchor.
    std::unordered_set<std::string, PathHash, std::equal_to<>> readElsewhere_;
    std::size_t readElsewhereBytes_ = 0;
    std::atomic<std::size_t> taken_{0};
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace kestrane
