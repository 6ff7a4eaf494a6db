// Address space held back while the window's work (a scan, a removal, an undo)
// runs, and given up when the work ends, before anything is shown of how it ended.
// A work that fails for want of memory leaves none behind, and the message saying
// so needs memory of its own: Qt ends the program when it finds none to load the
// message's icon or lay out its text. The block is mapped and never touched, so it
// costs address space, not memory.
#pragma once

#include <cstddef>
#include <new>

#include "block_memory.h"

class MemoryReserve {
public:
    static constexpr std::size_t kBytes = std::size_t{16} << 20;

    // Holds nothing when memory is already too short to hold anything back.
    MemoryReserve() {
        try {
            block_ = kestrane::AllocateBlock(kBytes);
        } catch (const std::bad_alloc&) {
            block_ = nullptr;
        }
    }
    ~MemoryReserve() { release(); }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    void release() noexcept {
        if (block_ != nullptr) kestrane::FreeBlock(block_, kBytes);
        block_ = nullptr;
    }

private:
    void* block_ = nullptr;
};
