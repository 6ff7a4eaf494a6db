#include "table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kestrane {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// Smaller tables come from the heap. Larger ones are mapped on their own, aligned to
// a huge page, and marked for huge pages (a hint: without them the mapping is used
// as it is).
void* AllocateTable(std::size_t bytes) {
    if (bytes < kHugePage) {
        void* table = std::calloc(1, bytes);
        if (table == nullptr) throw std::bad_alloc();
        return table;
    }
    const std::size_t mapped = bytes + kHugePage;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    // Keep the aligned part only.
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(region, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeTable(void* table, std::size_t bytes) noexcept {
    if (table == nullptr) return;
    if (bytes < kHugePage) {
        std::free(table);
    } else {
        munmap(table, bytes);
    }
}

}  // namespace kestrane
