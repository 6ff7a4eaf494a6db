// Runs the steps of a long piece of disk work (removing folders, making them again)
// on a second thread, in order, while the window's thread takes each finished step
// and pumps events. A single call to remove a folder can wait on the disk for a
// long time (hundreds of milliseconds on a busy disk); on a thread of its own it
// never holds up the window.
//
// The window's thread owns everything of Qt; the worker only calls `step` and
// writes what the step gives into storage of the caller's, one index at a time,
// which the window's thread reads only once the step is published as done.
//
// The worker may run at most `maxAhead` steps ahead of the steps taken. With one,
// the two go in lock step: the worker starts a step only after the window has taken
// and pumped after the one before, so what a test does at a pump happens before
// the next step on every run. A stop seen by the worker before a step ends the
// work there: "after the folder at hand".
#pragma once

#include <cstddef>
#include <functional>

struct BackgroundSteps {
    std::size_t count = 0;
    std::size_t maxAhead = 1;
    std::function<bool()> stopping;              // asked by the worker before each step
    std::function<void(std::size_t)> step;       // on the worker
    std::function<void(std::size_t)> take;       // on this thread, for each step done, in order
    std::function<void()> pump;                  // on this thread, after each batch taken and while waiting

    // Returns how many steps were done. An exception thrown by a step ends the
    // work and is thrown again here, after the steps before it were taken.
    std::size_t run() const;
};
