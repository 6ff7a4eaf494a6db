// Memory for stores that grow to many megabytes and are filled a little at a time
// (the result index's table and keys, the result list's paths). Blocks of
// kLargeBlock bytes and more are mapped on their own and, where the system offers
// it, backed by huge pages: filling one then costs a page fault per 2 MiB instead
// of one per 4 KiB, which on a virtual machine can be most of the cost of keeping
// hundreds of thousands of results. Smaller blocks come from the C library.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace kestrane {

inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

// A zero-filled block; throws std::bad_alloc when there is none to be had.
void* AllocateBlock(std::size_t bytes);
// Frees a block from AllocateBlock, given the same size.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// For arenas: large requests go to AllocateBlock, the rest to the default
// resource. Lives as long as the program.
std::pmr::memory_resource* BlockMemoryResource();

}  // namespace kestrane
