#include "table_memory.h"

#include <cstdlib>
#include <new>

namespace kestrane {

// Large pages on Windows need a privilege users do not have: plain zeroed memory.
void* AllocateTable(std::size_t bytes) {
    void* table = std::calloc(1, bytes);
    if (table == nullptr) throw std::bad_alloc();
    return table;
}

void FreeTable(void* table, std::size_t) noexcept { std::free(table); }

}  // namespace kestrane
