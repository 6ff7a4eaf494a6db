// Large blocks are mappings of their own in whole huge pages, which the kernel
// aligns to a huge page's boundary; MADV_HUGEPAGE asks for huge pages where
// transparent huge pages are enabled only on request (the default of many
// distributions). Where the request is refused, the block is used as it is.
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "block_memory.h"

namespace kestrane {
namespace {

std::size_t MappedSize(std::size_t bytes) { return (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock; }

}  // namespace

void* AllocateBlock(std::size_t bytes) {
    if (bytes < kLargeBlock) {
        void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    const std::size_t size = MappedSize(bytes);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still serves
    return block;
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlock) {
        std::free(block);
    } else {
        munmap(block, MappedSize(bytes));
    }
}

}  // namespace kestrane
