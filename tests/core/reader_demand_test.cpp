// When the read-ahead adds a reader, or lets its last one go: the decision alone,
// on windows of work as the scheduler would report them.
#include <gtest/gtest.h>

#include "reader_demand.h"

namespace kestrane {
namespace {

// Times here are in nanoseconds, so a window of 20 * kMs is 20,000,000.
constexpr std::uint64_t kMs = 1'000'000;

// A reader busy on a core the whole window of 20 ms (a warm cache).
ReaderWindow Working() {
    ReaderWindow window;
    window.wall = 20 * kMs;
    // Time on a core equals the wall time, which leaves no part of the window for sleeping in
    // reads.
    window.ran = 20 * kMs;
    return window;
}

// A reader that spent most of the window asleep in reads from storage.
ReaderWindow ReadingTheDisk() {
    ReaderWindow window;
    window.wall = 20 * kMs;
    // On a core for 6 of 20 ms; the flag below ties the other 14 ms to storage rather than to a
    // lack of work.
    window.ran = 6 * kMs;
    window.readStorage = true;
    return window;
}

// The window is taken by value and handed back, so these helpers can be nested around one another
// within a single table row.
ReaderWindow WalkWaited(ReaderWindow window, std::uint64_t waited) {
    window.walkWaited = waited;
    return window;
}

ReaderWindow WaitedForCore(ReaderWindow window, std::uint64_t waited) {
    window.waitedForCore = waited;
    // The wait is taken out of the running time so that both still fit the window: 20 ms of work
    // with an 8 ms wait becomes 12 + 8. `waited` must not exceed `ran`.
    window.ran -= waited;
    return window;
}

// Readers on a machine of 8 cores: up to 7 beside the walk, for either reason.
ReaderWeighing On8Cores(ReaderWindow window, std::size_t readers, bool last) {
    ReaderWeighing weighing;
    weighing.window = window;
    weighing.readers = readers;
    // The two ceilings differ on purpose: at 7 readers a window asleep on storage still expects
    // one more, while a warm one expects no change.
    weighing.mostForReads = 32;
    weighing.mostForCores = 7;
    weighing.weigherIsLast = last;
    // Five windows since the last growth, long enough that growth is not held back; the row that
    // sets this to 1 ms expects Keep.
    weighing.sinceGrowth = 100 * kMs;
    return weighing;
}

struct Case {
    const char* name;
    ReaderWeighing weighing;
    ReaderVerdict expected;
};

// `change` is a plain function pointer, so the lambdas passed here cannot capture anything.
ReaderWeighing With(ReaderWeighing weighing, void (*change)(ReaderWeighing&)) {
    change(weighing);
    return weighing;
}

// Neighbouring rows mostly differ in one input, so a failure points at the rule behind it. For the
// last of three warm readers, a walk wait of 0.5 ms in 20 expects OneFewer and one of 2 ms expects
// Keep, so the limit for letting a reader go must lie between them.
TEST(ReaderDemandTest, AddsAReaderOnlyWhileOnePaysAndLetsTheLastGoWhenItDoesNot) {
    const Case cases[] = {
        {"reads wait on the disk: one more", On8Cores(ReadingTheDisk(), 1, true), ReaderVerdict::OneMore},
        {"reads wait on the disk, as many as the reads may have: kept",
         With(On8Cores(ReadingTheDisk(), 3, true), [](ReaderWeighing& w) { w.mostForReads = 3; }),
         ReaderVerdict::Keep},
        {"reads wait on the disk beyond the cores: one more", On8Cores(ReadingTheDisk(), 7, true),
         ReaderVerdict::OneMore},
        {"warm, the walk waited half the window: one more", On8Cores(WalkWaited(Working(), 10 * kMs), 1, true),
         ReaderVerdict::OneMore},
        {"warm, the walk waited, one reader per core beside it already: kept",
         On8Cores(WalkWaited(Working(), 10 * kMs), 7, true), ReaderVerdict::Keep},
        {"warm, the walk waited, on two cores: one reader",
         With(On8Cores(WalkWaited(Working(), 20 * kMs), 1, true), [](ReaderWeighing& w) { w.mostForCores = 1; }),
         ReaderVerdict::Keep},
        {"warm, the walk waited, readers grew a moment ago: not yet",
         With(On8Cores(WalkWaited(Working(), 10 * kMs), 2, true), [](ReaderWeighing& w) { w.sinceGrowth = kMs; }),
         ReaderVerdict::Keep},
        {"warm, the walk waited, the reader waited for a core: not one more",
         On8Cores(WaitedForCore(WalkWaited(Working(), 10 * kMs), 8 * kMs), 1, true), ReaderVerdict::Keep},
        {"warm, the walk waited, the last of three waited for a core: one fewer",
         On8Cores(WaitedForCore(WalkWaited(Working(), 10 * kMs), 8 * kMs), 3, true), ReaderVerdict::OneFewer},
        {"warm, the walk hardly waited: the last of three goes", On8Cores(WalkWaited(Working(), kMs / 2), 3, true),
         ReaderVerdict::OneFewer},
        {"warm, the walk hardly waited: a reader not the last stays",
         On8Cores(WalkWaited(Working(), kMs / 2), 3, false), ReaderVerdict::Keep},
        {"warm, the walk waited a tenth of the window: the last stays",
         On8Cores(WalkWaited(Working(), 2 * kMs), 3, true), ReaderVerdict::Keep},
        {"warm, the walk hardly waited, readers as few as asked for: kept",
         With(On8Cores(WalkWaited(Working(), 0), 3, true), [](ReaderWeighing& w) { w.fewest = 3; }),
         ReaderVerdict::Keep},
        {"warm, the walk never waited: the only reader stays", On8Cores(Working(), 1, true), ReaderVerdict::Keep},
        {"sleeping an eighth of its time on reads, as many as the reads may have: the last stays",
         With(On8Cores([] {
                  // Starts from the warm window and takes 4 ms off the core for storage reads.
                  // With three readers and `mostForReads` at 3 no reader can be added, yet the
                  // reads are reason enough not to drop the last one.
                  ReaderWindow window = Working();
                  window.ran = 16 * kMs;
                  window.readStorage = true;
                  return window;
              }(),
                       3, true),
              [](ReaderWeighing& w) { w.mostForReads = 3; }),
         ReaderVerdict::Keep},
    };
    for (const Case& c : cases) {
        // All rows share the one expectation below, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeighReaders(c.weighing), c.expected);
    }
}

}  // namespace
}  // namespace kestrane
