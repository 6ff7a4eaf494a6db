#include "background_steps.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How long the window's thread waits for steps before it pumps anyway.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// Out of lock step, the worker wakes the window's thread only every so many steps:
// waking it for each would cost more than a step.
constexpr std::size_t kStepsPerWake = 256;

}  // namespace

std::size_t BackgroundSteps::run() const {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;      // steps finished by the worker
    std::size_t released = 0;  // steps taken and pumped after, by this thread
    bool finished = false;
    bool abandoned = false;    // this thread failed: the worker is to end
    std::exception_ptr failure;

    std::thread worker([&] {
        try {
            for (std::size_t i = 0; i < count; ++i) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return i - released < maxAhead || abandoned; });
                    if (abandoned) break;
                }
                if (stopping()) break;
                step(i);
                std::lock_guard lock(mutex);
                done = i + 1;
                if (maxAhead == 1 || done % kStepsPerWake == 0) changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    });

    std::size_t taken = 0;
    try {
        for (;;) {
            std::size_t available = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, kWaitSlice, [&] { return done > taken || finished; });
                if (finished && done == taken) break;
                available = done;
            }
            for (; taken < available; ++taken) take(taken);
            pump();
            std::lock_guard lock(mutex);
            released = taken;
            changed.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            changed.notify_all();
        }
        worker.join();
        throw;
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return taken;
}
