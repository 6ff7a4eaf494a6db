// Blocks for the stores that grow with the results: zero-filled at every size, a
// block used and freed included; as large as asked, so that neighbours in an arena
// never overlap; and large ones eligible for huge pages where the system grants
// them on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory_resource>
#include <sstream>
#include <string>
#include <vector>

#include "block_memory.h"

namespace kestrane {
namespace {

const std::size_t kSizes[] = {1, 4000, kLargeBlock - 1, kLargeBlock, kLargeBlock + 1, 3 * kLargeBlock + 5};

bool AllZero(const unsigned char* block, std::size_t bytes) {
    return std::all_of(block, block + bytes, [](unsigned char c) { return c == 0; });
}

TEST(BlockMemoryTest, BlocksComeZeroFilledEvenWhereAFreedOneWasUsed) {
    for (const std::size_t bytes : kSizes) {
        SCOPED_TRACE(bytes);
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<unsigned char*>(AllocateBlock(bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(AllZero(block, bytes)) << "round " << round;
            std::memset(block, 0xA5, bytes);  // the next round may get this very block
            FreeBlock(block, bytes);
        }
    }
}

// Each allocation filled with a pattern of its own, checked after all were made.
TEST(BlockMemoryTest, AnArenaOverItKeepsEveryAllocationApart) {
    std::pmr::monotonic_buffer_resource arena(BlockMemoryResource());
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    std::size_t bytes = 24;
    for (int i = 0; i < 64; ++i) {
        auto* block = static_cast<unsigned char*>(arena.allocate(bytes, 8));
        std::memset(block, i + 1, bytes);
        blocks.emplace_back(block, bytes);
        bytes = bytes * 3 / 2 + 1;
        if (bytes > 5 * kLargeBlock) bytes = 24;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("allocation " + std::to_string(i));
        const auto [block, size] = blocks[i];
        EXPECT_TRUE(std::all_of(block, block + size, [i](unsigned char c) { return c == i + 1; }));
    }
}

// What /proc/self/smaps says of the mapping holding `address` under `field`, or "".
std::string SmapsField(const void* address, const std::string& field) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return "";
}

TEST(BlockMemoryTest, LargeBlocksAskForHugePages) {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(enabled, modes);
    if (modes.find("[madvise]") == std::string::npos && modes.find("[always]") == std::string::npos) {
        GTEST_SKIP() << "transparent huge pages are not enabled here: " << (modes.empty() ? "unknown" : modes);
    }
    for (const std::size_t bytes : {kLargeBlock, 2 * kLargeBlock + 1}) {
        SCOPED_TRACE(bytes);
        void* block = AllocateBlock(bytes);
        const std::string eligible = SmapsField(block, "THPeligible");
        FreeBlock(block, bytes);
        if (eligible.empty()) GTEST_SKIP() << "/proc/self/smaps does not say whether a mapping may use huge pages";
        EXPECT_EQ(eligible, "1");
    }
}

}  // namespace
}  // namespace kestrane
