// Windows gives large pages only to accounts holding SeLockMemoryPrivilege: every
// block comes from the C library.
#include <cstdlib>
#include <new>

#include "block_memory.h"

namespace kestrane {

void* AllocateBlock(std::size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void FreeBlock(void* block, std::size_t) noexcept { std::free(block); }

}  // namespace kestrane
