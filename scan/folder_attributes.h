// What it takes to make a removed folder again as it was.
#pragma once

#include <cstdint>

namespace kestrane {

struct FolderAttributes {
    std::uint32_t bits = 0;   // permission bits on POSIX; attribute bits on Windows
    std::uint32_t owner = 0;  // user and group, POSIX only
    std::uint32_t group = 0;
    // In the platform's own units: nanoseconds since 1970 on POSIX, 100-nanosecond
    // ticks since 1601 on Windows.
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    std::int64_t created = 0;  // Windows only
};

}  // namespace kestrane
