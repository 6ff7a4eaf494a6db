// Address space held back while the window's work (a scan, a removal, an undo)
// runs, and given up when the work ends, before anything is shown of how it ended.
// A work that fails for want of memory leaves none behind, and the message saying
// so needs memory of its own: Qt ends the program when it finds none to load the
// message's icon or lay out its text. The block is mapped and never touched, so it
// costs address space, not memory. The window holds a second block from the start
// of a work until the message is shown: what the first one gave back may go into
// the widgets with the last of the work's results.
#pragma once

#include <cstddef>
#include <new>

#include "block_memory.h"

class MemoryReserve {
public:
    static constexpr std::size_t kBytes = std::size_t{16} << 20;

    enum class Held { Now, Later };

    // Holds nothing when memory is already too short to hold anything back, or
    // until hold() when told so.
    explicit MemoryReserve(Held held = Held::Now) {
        if (held == Held::Now) hold();
    }
    ~MemoryReserve() { release(); }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    void release() noexcept {
        if (block_ != nullptr) kestrane::FreeBlock(block_, kBytes);
        block_ = nullptr;
    }

    bool held() const { return block_ != nullptr; }

    // Holds the block back again after release(), when there is room for it.
    void hold() noexcept {
        if (block_ != nullptr) return;
        try {
            block_ = kestrane::AllocateBlock(kBytes);
        } catch (const std::bad_alloc&) {
            block_ = nullptr;
        }
    }

private:
    void* block_ = nullptr;
};
