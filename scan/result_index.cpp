#include "result_index.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace kestrane {
namespace {

// Calls `use` with the key of `path`: the path itself where names compare exactly,
// so that the lookup made for every found folder copies nothing.
template <typename Use>
auto WithKey(NativeStringView path, Use use) {
    if constexpr (kNamesCompareExactly) {
        return use(path);
    } else {
        const NativeString key = ResultKey(path);
        return use(NativeStringView(key));
    }
}

std::size_t HashOf(NativeStringView key) { return std::hash<NativeStringView>()(key); }

// The first table's capacity in slots. A table counts as full when half its slots
// are in use, which keeps probes short.
constexpr std::size_t kFirstCapacity = 2048;

// Slots of the older table looked at on each insert. The older table, full at half
// its slots, has handed over everything after capacity / 8 inserts, while the new
// one, sized for twice the keys, has room for as many inserts as there were keys.
constexpr std::size_t kSlotsMovedPerInsert = 8;

}  // namespace

ResultIndex::Key ResultIndex::goneMarker_{0, 0};

ResultIndex::Slot* ResultIndex::FindIn(const Table& table, NativeStringView key, std::size_t hash) {
    if (table.live == 0) return nullptr;
    for (std::size_t i = hash & table.mask;; i = (i + 1) & table.mask) {
        Slot& slot = table.array[i];
        if (slot.key == nullptr) return nullptr;
        if (slot.hash == hash && slot.key != Gone() && slot.key->view() == key) return &slot;
    }
}

// `slot`'s key is in neither table. Takes the first slot free of a key.
void ResultIndex::Place(Table& table, Slot slot) {
    for (std::size_t i = slot.hash & table.mask;; i = (i + 1) & table.mask) {
        Slot& free = table.array[i];
        if (free.key == nullptr) {
            ++table.used;
        } else if (free.key != Gone()) {
            continue;
        }
        free = slot;
        ++table.live;
        return;
    }
}

ResultIndex::Slot* ResultIndex::find(NativeStringView key, std::size_t hash) const {
    const Storage& s = *storage_;
    if (Slot* slot = FindIn(s.current, key, hash)) return slot;
    return FindIn(s.older, key, hash);
}

void ResultIndex::add(NativeStringView key, std::size_t hash) {
    Storage& s = *storage_;
    if (2 * s.current.used >= s.current.capacity()) startLargerTable();
    void* memory = s.arena.allocate(sizeof(Key) + key.size() * sizeof(NativeChar), alignof(Key));
    Key* stored = new (memory) Key{key.size(), 1};
    std::memcpy(static_cast<void*>(stored + 1), key.data(), key.size() * sizeof(NativeChar));
    Place(s.current, {hash, stored});
    moveSomeSlotsAcross();
}

void ResultIndex::insertKey(NativeStringView key) {
    const std::size_t hash = HashOf(key);
    if (Slot* slot = find(key, hash)) {
        ++slot->key->count;
        return;
    }
    add(key, hash);
}

bool ResultIndex::insertNewKey(NativeStringView key) {
    const std::size_t hash = HashOf(key);
    if (find(key, hash) != nullptr) return false;
    add(key, hash);
    return true;
}

void ResultIndex::eraseKey(NativeStringView key) {
    Storage& s = *storage_;
    const std::size_t hash = HashOf(key);
    for (Table* table : {&s.current, &s.older}) {
        Slot* slot = FindIn(*table, key, hash);
        if (slot == nullptr) continue;
        if (--slot->key->count == 0) {
            slot->key = Gone();  // its memory stays in the arena until the index is cleared
            --table->live;
        }
        return;
    }
}

void ResultIndex::startLargerTable() {
    Storage& s = *storage_;
    // Left over only if erasing kept pace with inserting; moved now, as the older
    // table is about to give way to the current one.
    while (s.older.array) moveSomeSlotsAcross();
    // Room for twice the keys there are; slots of erased keys are not carried over.
    std::size_t capacity = kFirstCapacity;
    while (capacity < 4 * s.current.live) capacity *= 2;
    const std::size_t bytes = capacity * sizeof(Slot);
    auto* array = static_cast<Slot*>(AllocateBlock(bytes));  // all empty
    s.older = std::move(s.current);
    s.olderNext = 0;
    s.current = Table{};
    s.current.array = {array, FreeSlots{bytes}};
    s.current.mask = capacity - 1;
    if (s.older.live == 0) s.older = Table{};
}

void ResultIndex::moveSomeSlotsAcross() {
    Storage& s = *storage_;
    if (!s.older.array) return;
    const std::size_t end = std::min(s.olderNext + kSlotsMovedPerInsert, s.older.capacity());
    for (; s.olderNext < end; ++s.olderNext) {
        Slot& slot = s.older.array[s.olderNext];
        if (slot.key == nullptr || slot.key == Gone()) continue;
        // The hash moves with the key: neither is read again.
        Place(s.current, slot);
        slot.key = Gone();
        --s.older.live;
    }
    if (s.olderNext == s.older.capacity() || s.older.live == 0) s.older = Table{};
}

bool ResultIndex::contains(NativeStringView path) const {
    return WithKey(path, [this](NativeStringView key) { return find(key, HashOf(key)) != nullptr; });
}

void ResultIndex::insert(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) { insertKey(key); });
}

bool ResultIndex::insertNew(NativeStringView path) {
    return WithKey(path, [this](NativeStringView key) { return insertNewKey(key); });
}

void ResultIndex::erase(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) { eraseKey(key); });
}

}  // namespace kestrane
