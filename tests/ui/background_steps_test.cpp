// The worker of removal and undo: steps done in order on the worker, taken in order
// here, never more than the allowed number ahead, and a stop or a failure that
// ends the work where it happened.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "background_steps.h"

namespace {

struct Recorder {
    std::atomic<std::size_t> started{0};  // steps the worker has begun
    std::vector<std::size_t> taken;
    std::size_t mostAhead = 0;  // of steps begun over steps taken, seen at a take
    std::thread::id workerThread;
    bool stepsOnThisThread = false;
};

BackgroundSteps StepsFor(Recorder& r, std::size_t count, std::size_t maxAhead) {
    BackgroundSteps steps;
    steps.count = count;
    steps.maxAhead = maxAhead;
    steps.stopping = [] { return false; };
    steps.step = [&r](std::size_t) {
        r.stepsOnThisThread = r.stepsOnThisThread || std::this_thread::get_id() == r.workerThread;
        r.started.fetch_add(1);
    };
    steps.take = [&r](std::size_t i) {
        r.taken.push_back(i);
        r.mostAhead = std::max(r.mostAhead, r.started.load() - r.taken.size());
    };
    steps.pump = [] {};
    return steps;
}

TEST(BackgroundSteps, TakesEveryStepInOrderAndKeepsWithinTheStepsAllowedAhead) {
    for (const std::size_t ahead : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        SCOPED_TRACE(ahead);
        Recorder r;
        r.workerThread = std::this_thread::get_id();
        const BackgroundSteps steps = StepsFor(r, 200, ahead);
        EXPECT_EQ(steps.run(), 200u);
        std::vector<std::size_t> expected(200);
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
        EXPECT_EQ(r.taken, expected);
        EXPECT_LE(r.mostAhead, ahead - 1) << "a step begins only when it is within reach";
        EXPECT_FALSE(r.stepsOnThisThread) << "the steps run on the worker";
    }
}

TEST(BackgroundSteps, AStopSeenAtAPumpEndsTheWorkBeforeTheNextStep) {
    Recorder r;
    BackgroundSteps steps = StepsFor(r, 50, 1);
    std::atomic<bool> stop{false};
    steps.stopping = [&stop] { return stop.load(); };
    steps.pump = [&] {
        if (r.taken.size() == 7) stop = true;
    };
    EXPECT_EQ(steps.run(), 7u);
    EXPECT_EQ(r.started.load(), 7u);
}

TEST(BackgroundSteps, AFailedStepEndsTheWorkAfterTheStepsBeforeItWereTaken) {
    Recorder r;
    BackgroundSteps steps = StepsFor(r, 50, 4);
    steps.step = [&r](std::size_t i) {
        if (i == 5) throw std::runtime_error("disk on fire");
        r.started.fetch_add(1);
    };
    EXPECT_THROW(steps.run(), std::runtime_error);
    EXPECT_EQ(r.taken, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

    // And a failure on this side ends the worker, too.
    Recorder here;
    BackgroundSteps failing = StepsFor(here, 50, 4);
    failing.take = [](std::size_t i) {
        if (i == 2) throw std::runtime_error("no memory");
    };
    EXPECT_THROW(failing.run(), std::runtime_error);
    EXPECT_LE(here.started.load(), 6u) << "at most the steps allowed ahead of those taken";
}

}  // namespace
