#include "large_blocks.h"

#include <malloc.h>

#include <cstdio>

namespace {

// Above this, blocks are mapped on their own. Smaller ones, such as the listings a
// scan reads ahead, stay in the heap and are reused without a call to the system.
constexpr int kMappedFrom = 4 << 20;

}  // namespace

void KeepLargeBlocksMapped() {
    // Setting it also stops glibc from moving it.
    if (mallopt(M_MMAP_THRESHOLD, kMappedFrom) == 0) {
        std::fprintf(stderr, "kestrane: could not fix the C library's threshold for large blocks\n");
    }
}
