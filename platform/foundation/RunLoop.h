// Event loop of one thread: timers, delayed performs and work handed over
// from other threads, serviced while the thread runs the loop in a mode.
// Time comes from an injectable clock.
#pragma once

#include "foundation/Clock.h"
#include "foundation/RunLoopMode.h"
#include "foundation/Timer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace qx::foundation {

class RunLoop {
public:
    enum class RunResult {
        TimedOut, // the time given has passed
        Stopped,  // stop() ended the run
        Handled,  // runOnce: something was serviced
    };

    explicit RunLoop(Clock& clock = Clock::steady());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The calling thread's loop, made on first use; on the main thread it is main().
    static RunLoop& current();
    // The loop of the process's main thread (the host application's thread).
    static RunLoop& main();

    Clock& clock() const;
    // Tests put a manual clock in place; timers keep their clock-time fire dates.
    void setClock(Clock& clock);

    // First firing after `delay` seconds; `interval` > 0 repeats, else fires once.
    TimerRef addTimer(double delay, double interval, RunLoopMode modes, Timer::Callback callback);
    // True while `timer` is valid and scheduled here in any of `modes`.
    bool containsTimer(const TimerRef& timer, RunLoopMode modes) const;

    // Calls `fn` once after `delay` seconds, in `modes`, on this loop's thread.
    TimerRef performAfterDelay(const void* target, double delay, std::function<void()> fn,
                               RunLoopMode modes = RunLoopMode::Default);
    // Cancels every delayed perform aimed at `target` that has not run yet.
    void cancelPerforms(const void* target);

    // Thread-safe: runs `fn` on this loop's thread at its next pass in `modes`.
    void performAsync(std::function<void()> fn, RunLoopMode modes = RunLoopMode::Common);

    // Services the loop in `mode` until `seconds` have passed or stop() is called.
    RunResult runFor(double seconds, RunLoopMode mode = RunLoopMode::Default);
    // Services what is due, waiting at most `maxWait` seconds for the first item.
    RunResult runOnce(double maxWait, RunLoopMode mode = RunLoopMode::Default);
    // Thread-safe: makes the innermost run of this loop return Stopped.
    void stop();

    // Mode of the innermost run in progress, if any.
    std::optional<RunLoopMode> currentMode() const;

    // For an outside event loop that drives this one (the GUI's): `handler` is
    // called, on the thread that added the work and without the loop's lock,
    // whenever a timer, a perform or a new clock arrives. Empty to remove.
    void setWakeHandler(std::function<void()> handler);
    // Clock time at which the next item serviced in `mode` is due: now when
    // handed-over work waits, nullopt when nothing is scheduled for `mode`.
    std::optional<double> nextDueDate(RunLoopMode mode) const;

private:
    struct AsyncItem {
        std::function<void()> fn;
        RunLoopMode modes;
    };

    RunResult run(double seconds, RunLoopMode mode, bool once);
    // Runs one due item in `mode` if there is one; called and returns with `lock` held.
    bool serviceOne(RunLoopMode mode, std::unique_lock<std::mutex>& lock);
    TimerRef schedule(double delay, double interval, RunLoopMode modes, const void* target,
                      Timer::Callback cb);
    // Earliest fire date of a valid timer serviced in `mode`, or `limit`.
    double nextFireDate(RunLoopMode mode, double limit) const;
    void wake();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Clock* clock_;
    std::vector<TimerRef> timers_;
    std::deque<AsyncItem> async_;
    std::vector<RunLoopMode> runModes_; // stack of nested runs
    uint64_t nextOrder_ = 0;
    bool stopRequested_ = false;
    mutable std::mutex wakeMutex_; // apart from mutex_: the handler may post back into the loop
    std::function<void()> wakeHandler_;
};

} // namespace qx::foundation
