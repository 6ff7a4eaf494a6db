// Memory for large lookup tables that are probed at random (the result index):
// zeroed, and on Linux backed by huge pages where the system allows, so that a probe
// into a table of many MB costs one cache miss and no miss of the address
// translation, and filling the table takes a few page faults instead of thousands.
#pragma once

#include <cstddef>

namespace kestrane {

// `bytes` of zeroed memory, aligned for any type; throws std::bad_alloc when there
// is none.
void* AllocateTable(std::size_t bytes);
// Gives back what AllocateTable returned for the same `bytes`.
void FreeTable(void* table, std::size_t bytes) noexcept;

}  // namespace kestrane
