/*
 * Routes pmr requests by size and alignment, either to the block functions or to the new/delete
 * resource, through one stateless object shared by all callers.
 */
#include "block_memory.h"

#include <cstdlib>
#include <new>

namespace kestrane {
namespace {

class BlockResource final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes >= kLargeBlock && alignment <= 4096) return AllocateBlock(bytes);
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        // Must match the test in do_allocate: nothing records a block's origin, so size and
        // alignment alone pick the matching release.
        if (bytes >= kLargeBlock && alignment <= 4096) {
            FreeBlock(block, bytes);
        } else {
            std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
        }
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

std::pmr::memory_resource* BlockMemoryResource() {
    static BlockResource resource;
    return &resource;
}

}  // namespace kestrane
