#include "prefetched_listings_linux.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "file_system_magic_linux.h"

namespace kestrane {
namespace {

// What keeping a listing costs beyond its entries, its path and its slot: the
// headers of their blocks, its places in the order and the table.
constexpr std::size_t kOverhead = 64;
// Storage kept for the prefetch's next listings: a few, none of them large.
constexpr std::size_t kSpares = 32;
constexpr std::size_t kSpareBytes = 16 * 1024;
// What the notes of folders the takers read themselves may hold. Each is gone
// when the prefetch comes with its folder's listing; one it never comes with (a
// folder read before it started, or after it stopped) stays until the scan ends.
constexpr std::size_t kReadElsewhereBytes = std::size_t{1} << 20;

}  // namespace

// None of these has subvolumes (btrfs), and the prefetch crosses no mount into
// one that has.
bool PrefetchedListings::Offerable(int fd, dev_t& device) {
    switch (FileSystemMagic(fd)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case kXfsSuperMagic:
        case TMPFS_MAGIC:
            break;
        default:
            return false;
    }
    FileId id;
    if (!IdentifyFolder(fd, id)) return false;
    device = id.device;
    return true;
}

void PrefetchedListings::open(std::string anchor, dev_t device, std::size_t slots, std::size_t byteLimit,
                              std::chrono::steady_clock::duration staleAfter) {
    std::lock_guard lock(mutex_);
    staleAfter_ = staleAfter;
    anchor_ = std::move(anchor);
    if (anchor_.empty() || anchor_.back() != '/') anchor_.push_back('/');
    device_ = device;
    byteLimit_ = byteLimit;
    mostSlots_ = std::min<std::size_t>(slots, kNone);
    table_.assign(std::bit_ceil(std::max<std::size_t>(2 * mostSlots_, 2)), Place{kNone, 0});
    // Taking a listing then allocates nothing.
    free_.reserve(mostSlots_);
    spares_.reserve(kSpares);
    active_.store(mostSlots_ > 0, std::memory_order_relaxed);
}

// Call with the mutex held: the slot holding `path`, or kNone. The table always
// has a gap: it has twice as many places as there are slots. Each place holds
// part of its slot's hash, so that a probe reads no slot but the one it finds.
std::uint32_t PrefetchedListings::find(std::string_view path, std::uint64_t hash) const {
    const std::size_t mask = table_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Place place = table_[i];
        if (place.slot == kNone) return kNone;
        if (place.tag == tag && slots_[place.slot].path == path) return place.slot;
    }
}

void PrefetchedListings::index(std::uint32_t slot) {
    const std::size_t mask = table_.size() - 1;
    const std::uint64_t hash = slots_[slot].hash;
    std::size_t i = hash & mask;
    while (table_[i].slot != kNone) i = (i + 1) & mask;
    table_[i] = {slot, static_cast<std::uint32_t>(hash >> 32)};
}

// Linear probing without tombstones: the places after the one emptied, up to the
// next gap, move back where their probe allows.
void PrefetchedListings::unindex(std::uint32_t slot) {
    const std::size_t mask = table_.size() - 1;
    std::size_t gap = slots_[slot].hash & mask;
    while (table_[gap].slot != slot) gap = (gap + 1) & mask;
    table_[gap].slot = kNone;
    for (std::size_t i = (gap + 1) & mask; table_[i].slot != kNone; i = (i + 1) & mask) {
        const std::size_t home = slots_[table_[i].slot].hash & mask;
        // It may move back unless its home lies cyclically in (gap, i].
        const bool stays = gap <= i ? (home > gap && home <= i) : (home > gap || home <= i);
        if (!stays) {
            table_[gap] = table_[i];
            table_[i].slot = kNone;
            gap = i;
        }
    }
}

// Call with the mutex held. The slot's storage (a listing dropped, or what a
// taker gave for it) goes to the spares, or is freed.
void PrefetchedListings::release(std::uint32_t slot) {
    Slot& s = slots_[slot];
    unindex(slot);
    bytes_ -= s.bytes;
    s.used = false;
    ++s.generation;
    --used_;
    if (spares_.size() < kSpares) {
        s.entries.clear();
        s.entries.releaseIfLarge(kSpareBytes);
        spares_.push_back(std::move(s.entries));
    }
    s.entries = FolderEntries();
    free_.push_back(slot);
}

// The path below the anchor (no final "/") of the folder `base`, its full path
// ending in "/"; false for one not below the anchor.
bool PrefetchedListings::belowAnchor(std::string_view base, std::string_view& path) const {
    if (base.size() <= anchor_.size() || base.back() != '/' || base.substr(0, anchor_.size()) != anchor_) return false;
    path = base.substr(anchor_.size(), base.size() - anchor_.size() - 1);
    return true;
}

// Call with the mutex held: the slot of the oldest listing still kept, or none.
// The places of listings taken since go from the front of the order on the way.
const PrefetchedListings::Slot* PrefetchedListings::oldestKept() {
    while (!order_.empty()) {
        const InOrder oldest = order_.front();
        const Slot& s = slots_[oldest.slot];
        if (s.used && s.generation == oldest.generation) return &s;
        order_.pop_front();
    }
    return nullptr;
}

// Call with the mutex held. Drops the oldest listing when it has waited so long
// that nobody is going to take it; false when none has.
bool PrefetchedListings::dropOldestIfStale(std::chrono::steady_clock::time_point now) {
    const Slot* oldest = oldestKept();
    if (oldest == nullptr || now - oldest->kept < staleAfter_) return false;
    const std::uint32_t slot = order_.front().slot;
    order_.pop_front();
    release(slot);
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Call with the mutex held. The order keeps the place of a listing taken until
// that place comes up: once the order holds twice as many places as listings,
// the places of those taken go.
void PrefetchedListings::compactOrder() {
    std::erase_if(order_, [this](const InOrder& place) {
        const Slot& s = slots_[place.slot];
        return !s.used || s.generation != place.generation;
    });
}

// Call with the mutex held: a free slot, and `bytes` more within the limit.
bool PrefetchedListings::roomFor(std::size_t bytes) const { return used_ < mostSlots_ && bytes_ + bytes <= byteLimit_; }

// Call with the mutex held: no room for `bytes` more, and none to be made now by
// dropping the oldest listing kept.
bool PrefetchedListings::full(std::size_t bytes, std::chrono::steady_clock::time_point now) {
    if (roomFor(bytes)) return false;
    const Slot* oldest = oldestKept();
    return oldest != nullptr && now - oldest->kept < staleAfter_;  // nothing kept: no listing that size fits
}

void PrefetchedListings::waitForRoom(std::size_t typicalBytes, std::chrono::steady_clock::duration most,
                                     const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + most;
    std::unique_lock lock(mutex_);
    while (!stopping.load(std::memory_order_relaxed) && full(typicalBytes, std::chrono::steady_clock::now())) {
        if (room_.wait_until(lock, until) == std::cv_status::timeout) return;
    }
}

void PrefetchedListings::noteReadElsewhere(std::string_view base) {
    std::lock_guard lock(mutex_);
    std::string_view path;
    if (!belowAnchor(base, path)) return;
    const std::size_t bytes = path.size() + kOverhead;
    if (readElsewhereBytes_ + bytes > kReadElsewhereBytes) return;
    if (readElsewhere_.emplace(path).second) readElsewhereBytes_ += bytes;
}

void PrefetchedListings::wakeWaiters() {
    std::lock_guard lock(mutex_);
    room_.notify_all();
}

bool PrefetchedListings::put(std::string_view path, FolderEntries& entries, ino_t self, ino_t parent) {
    const std::size_t bytes = entries.bytes() + path.size() + sizeof(Slot) + kOverhead;
    const std::uint64_t hash = std::hash<std::string_view>()(path);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (bytes > byteLimit_ || find(path, hash) != kNone) return false;  // read twice: the first is kept
    if (!readElsewhere_.empty()) {
        // Read by a taker already, most often at the same time: kept, nobody would
        // take it.
        const auto noted = readElsewhere_.find(path);
        if (noted != readElsewhere_.end()) {
            readElsewhereBytes_ -= noted->size() + kOverhead;
            readElsewhere_.erase(noted);
            return false;
        }
    }
    while (!roomFor(bytes)) {
        if (!dropOldestIfStale(now)) return false;
    }
    // What may run out of memory comes first: then nothing has changed.
    if (free_.empty()) {
        slots_.emplace_back();
        free_.push_back(static_cast<std::uint32_t>(slots_.size() - 1));
    }
    const std::uint32_t slot = free_.back();
    Slot& s = slots_[slot];
    s.path.assign(path);
    if (order_.size() >= 2 * std::max<std::size_t>(used_, 16)) compactOrder();
    order_.push_back({slot, s.generation});
    free_.pop_back();
    std::swap(s.entries, entries);  // `entries` is left empty
    if (!spares_.empty()) {
        entries = std::move(spares_.back());
        spares_.pop_back();
    }
    s.hash = hash;
    s.self = self;
    s.parent = parent;
    s.bytes = bytes;
    s.kept = now;
    s.used = true;
    ++used_;
    bytes_ += bytes;
    index(slot);
    return true;
}

bool PrefetchedListings::take(std::string_view base, const FileId& parent, FolderEntries& entries, ino_t& self) {
    std::lock_guard lock(mutex_);
    std::string_view path;
    if (!belowAnchor(base, path)) return false;
    const std::uint32_t slot = find(path, std::hash<std::string_view>()(path));
    if (slot == kNone) return false;
    Slot& s = slots_[slot];
    const bool same = parent.device == device_ && parent.inode == s.parent;
    if (same) {
        std::swap(entries, s.entries);
        self = s.self;
        taken_.fetch_add(1, std::memory_order_relaxed);
    } else {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    release(slot);
    room_.notify_one();
    return same;
}

}  // namespace kestrane
