#pragma once

#include <atomic>
#include <cstdint>

namespace kestrane {

// 1 asks a running scan to end after its current entry; the scan only reads it.
// Atomic so that a signal handler may set it as well as a click handler.
extern std::atomic<std::uint8_t> StopFlag;

inline bool StopRequested() { return StopFlag.load(std::memory_order_relaxed) == 1; }

}  // namespace kestrane
