// How many readers the read-ahead runs: one more while they pay, one fewer when
// the last of them does not. A reader pays in two ways:
//  - its reads wait on storage (a cold cache, a network share): another reader
//    keeps one more read in flight, whatever the number of cores;
//  - the walk waits for what the readers record, and they had a core whenever they
//    wanted one: a warm cache on a machine with cores to spare, where the walk
//    replays listings faster than one reader records them. Never more readers
//    than the cores beside the walk's.
// Each reader weighs its own window of work; the decision is kept apart from the
// clocks that feed it, so that it can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrane {

// What one reader saw over a window of its work, in ns.
struct ReaderWindow {
    std::uint64_t wall = 0;           // the window's length
    std::uint64_t ran = 0;            // on a core
    std::uint64_t waitedForCore = 0;  // ready to run, waiting for a core
    std::uint64_t ownWaits = 0;       // waiting for work, or for the lock
    bool readStorage = false;         // read from storage, a block for every few listings
    std::uint64_t walkWaited = 0;     // the walk waited meanwhile for records (or recorded itself)
};

struct ReaderWeighing {
    ReaderWindow window;
    std::size_t readers = 1;       // wanted now
    std::size_t fewest = 1;        // never fewer
    std::size_t mostForReads = 1;  // the most that reads waiting on storage may have
    std::size_t mostForCores = 1;  // the most that run beside the walk's thread on the cores
    bool weigherIsLast = false;    // the reader weighing is the last one wanted
    std::uint64_t sinceGrowth = 0;  // ns since the readers last grew
};

// Readers added for the cores come one at a time, at most this often (ns): each
// reader weighs its own window, and they would otherwise all add one for the same
// wait of the walk.
inline constexpr std::uint64_t kCoreGrowthGapNs = 5'000'000;

// The time the reader was neither on a core, nor waiting for one, nor waiting of
// its own making: spent asleep, in the file system when it read from storage.
std::uint64_t TimeAsleep(const ReaderWindow& window);

// The reader's reads wait on storage (or, without reads from storage, on something
// as slow): it sleeps half as long as it works or more.
bool WaitsOnReads(const ReaderWindow& window);

enum class ReaderVerdict { Keep, OneMore, OneFewer };
ReaderVerdict WeighReaders(const ReaderWeighing& weighing);

}  // namespace kestrane
