#include "reader_demand.h"

namespace kestrane {
namespace {

// The readers had a core when they wanted one: they waited for a core less than a
// quarter of their time on one. Measured against that time, not the window, so
// that a window spent mostly waiting for work changes nothing.
bool HadCores(const ReaderWindow& window) { return window.waitedForCore * 4 < window.ran; }

}  // namespace

std::uint64_t TimeAsleep(const ReaderWindow& window) {
    const std::uint64_t busy = window.ran + window.waitedForCore + window.ownWaits;
    return window.wall > busy ? window.wall - busy : 0;
}

// Measured against the reader's time on a core, not the window, so that a machine
// busy with other work (the reader waiting for a core) changes nothing. Sleep that
// went with no read from storage (a lock in the kernel, a network file system) must
// be longer to count.
bool WaitsOnReads(const ReaderWindow& window) {
    const std::uint64_t asleep = TimeAsleep(window);
    return window.readStorage ? asleep * 2 >= window.ran : asleep >= 4 * window.ran;
}

ReaderVerdict WeighReaders(const ReaderWeighing& weighing) {
    const ReaderWindow& window = weighing.window;
    if (WaitsOnReads(window) && weighing.readers < weighing.mostForReads) return ReaderVerdict::OneMore;
    // The walk waited a quarter of the window or more: it replays faster than the
    // readers record.
    const bool walkWaits = window.walkWaited * 4 >= window.wall;
    if (walkWaits && HadCores(window) && weighing.readers < weighing.mostForCores &&
        weighing.sinceGrowth >= kCoreGrowthGapNs) {
        return ReaderVerdict::OneMore;
    }
    if (!weighing.weigherIsLast || weighing.readers <= weighing.fewest) return ReaderVerdict::Keep;
    // The last reader stops when it pays in neither way: it hardly sleeps on its
    // reads, and the walk hardly waited for the readers, or they had no core to
    // spare. Between a sixteenth and a quarter of the window waited, the readers
    // stay as they are.
    const bool paysOnReads = TimeAsleep(window) * 8 >= window.ran;
    const bool paysOnCores = window.walkWaited * 16 >= window.wall && HadCores(window);
    return paysOnReads || paysOnCores ? ReaderVerdict::Keep : ReaderVerdict::OneFewer;
}

}  // namespace kestrane
