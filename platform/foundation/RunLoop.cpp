/*
 * Runs one item at a time, either handed-over work or a due timer, and sleeps on the clock when
 * nothing is due. The queue, the timers and the stack of running modes are shared under mutex_,
 * which is released around each callback so that it can schedule, cancel, stop or run the loop
 * again. State is therefore brought up to date before a callback starts, and nothing found in the
 * containers earlier may be relied on afterwards. Adding work wakes both a sleeping run and an
 * outside event loop, the latter through the wake handler.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <unistd.h>

namespace qx::foundation {

namespace {

// On Linux the main thread's id equals the process id.
bool onMainThread() {
    return gettid() == getpid();
}

// Takes the lock back when a callback run without it returns or throws.
struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() { lock.lock(); }
};

// The lock must be held on entry and is held again on exit, even when fn throws, so callers can go
// on using the shared state.
template <class Fn> void callUnlocked(std::unique_lock<std::mutex>& lock, Fn&& fn) {
    lock.unlock();
    Relock relock{lock};
    fn();
}

} // namespace

RunLoop::RunLoop(Clock& clock) : clock_(&clock) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

RunLoop& RunLoop::current() {
    if (onMainThread()) {
        return main();
    }
    // Destroyed when its thread ends, so a reference to it must not outlive the thread.
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) {
        loop = std::make_unique<RunLoop>();
    }
    return *loop;
}

Clock& RunLoop::clock() const {
    std::lock_guard lock(mutex_);
    return *clock_;
}

// Only a pointer is kept, so the clock must outlive its use here. The notification is for a run
// asleep on the old clock, which reads clock_ anew on its next pass.
void RunLoop::setClock(Clock& clock) {
    {
        std::lock_guard lock(mutex_);
        clock_ = &clock;
        wake_.notify_all();
    }
    wake();
}

TimerRef RunLoop::schedule(double delay, double interval, RunLoopMode modes, const void* target,
                           Timer::Callback cb) {
    TimerRef timer;
    {
        std::lock_guard lock(mutex_);
        // A negative delay counts as zero. The running order number settles which of two timers
        // with the same fire date goes first.
        timer = std::make_shared<Timer>(clock_->now() + std::max(delay, 0.0), interval, modes, target,
                                        nextOrder_++, std::move(cb));
        timers_.push_back(timer);
        wake_.notify_all();
    }
    // Called once mutex_ is free, because a handler that asks nextDueDate() would otherwise lock
    // it a second time.
    wake();
    return timer;
}

TimerRef RunLoop::addTimer(double delay, double interval, RunLoopMode modes, Timer::Callback callback) {
    return schedule(delay, interval, modes, nullptr, std::move(callback));
}

bool RunLoop::containsTimer(const TimerRef& timer, RunLoopMode modes) const {
    // One shared mode is enough. A one-shot timer is already invalid while its callback runs, so
    // it is not found then.
    if (!timer || !timer->isValid() || !includesMode(timer->modes(), modes)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return std::find(timers_.begin(), timers_.end(), timer) != timers_.end();
}

TimerRef RunLoop::performAfterDelay(const void* target, double delay, std::function<void()> fn,
                                    RunLoopMode modes) {
    // An interval of zero makes it fire once; the target serves only as an address to compare in
    // cancelPerforms().
    return schedule(delay, 0.0, modes, target, [fn = std::move(fn)](Timer&) { fn(); });
}

void RunLoop::cancelPerforms(const void* target) {
    if (target == nullptr) {
        return; // plain timers have no target and are never cancelled this way
    }
    std::vector<TimerRef> cancelled;
    {
        std::lock_guard lock(mutex_);
        const auto ofTarget = [target](const TimerRef& t) { return t->target_ == target; };
        // These extra references keep the timers alive past the erase, so no callback is destroyed
        // while the lock is held.
        std::copy_if(timers_.begin(), timers_.end(), std::back_inserter(cancelled), ofTarget);
        std::erase_if(timers_, ofTarget);
    }
    // Outside the lock: the callbacks' captures may call back into the loop when destroyed.
    for (auto& t : cancelled) {
        t->invalidate();
    }
}

void RunLoop::performAsync(std::function<void()> fn, RunLoopMode modes) {
    if (!fn) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        async_.push_back(AsyncItem{std::move(fn), modes});
        wake_.notify_all();
    }
    wake();
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    // Without a run in progress the request is dropped; a flag left set would end the next run at
    // once.
    if (!runModes_.empty()) {
        stopRequested_ = true;
        wake_.notify_all();
    }
}

std::optional<RunLoopMode> RunLoop::currentMode() const {
    std::lock_guard lock(mutex_);
    if (runModes_.empty()) {
        return std::nullopt;
    }
    return runModes_.back();
}

RunLoop::RunResult RunLoop::runFor(double seconds, RunLoopMode mode) {
    return run(seconds, mode, false);
}

RunLoop::RunResult RunLoop::runOnce(double maxWait, RunLoopMode mode) {
    return run(maxWait, mode, true);
}

RunLoop::RunResult RunLoop::run(double seconds, RunLoopMode mode, bool once) {
    std::unique_lock lock(mutex_);
    const double deadline = clock_->now() + std::max(seconds, 0.0);
    runModes_.push_back(mode);
    // A destructor does this so that the mode is also popped when a callback throws. Being
    // declared after the lock, it runs before the lock is released.
    struct PopMode {
        std::vector<RunLoopMode>& modes;
        bool& stop;
        ~PopMode() {
            modes.pop_back();
            stop = false; // a stop aimed at this run must not end the enclosing one
        }
    } popMode{runModes_, stopRequested_};

    for (;;) {
        if (stopRequested_) {
            return RunResult::Stopped;
        }
        // Work is tried before the deadline is looked at, so a run of zero seconds still services
        // what is due. In runFor() the deadline counts only once nothing is due.
        if (serviceOne(mode, lock)) {
            if (once) {
                return RunResult::Handled;
            }
            continue;
        }
        if (clock_->now() >= deadline) {
            return RunResult::TimedOut;
        }
        // Sleeps until the earlier of the next timer and the deadline, giving up the lock
        // meanwhile; any notification leads to a fresh pass.
        clock_->waitUntil(nextFireDate(mode, deadline), wake_, lock);
    }
}

bool RunLoop::serviceOne(RunLoopMode mode, std::unique_lock<std::mutex>& lock) {
    auto item = std::find_if(async_.begin(), async_.end(),
                             [mode](const AsyncItem& a) { return includesMode(a.modes, mode); });
    if (item != async_.end()) {
        // Taken out of the queue before it runs: the callback may add items, which invalidates the
        // iterator, or start a nested run, which would find the same item again.
        std::function<void()> fn = std::move(item->fn);
        async_.erase(item);
        callUnlocked(lock, fn);
        return true;
    }

    std::erase_if(timers_, [](const TimerRef& t) { return !t->isValid(); });
    const double now = clock_->now();
    TimerRef due;
    for (const auto& t : timers_) {
        // A timer whose callback is still running is passed over, so a nested run cannot enter it
        // again.
        if (t->firing_ || !includesMode(t->modes_, mode) || t->fireDate() > now) {
            continue;
        }
        if (!due || t->fireDate() < due->fireDate() ||
            (t->fireDate() == due->fireDate() && t->order_ < due->order_)) {
            due = t;
        }
    }
    if (!due) {
        return false;
    }

    // A copy, because the timer's own callback is cleared below for a one-shot and may be dropped
    // by invalidate() during the call.
    Timer::Callback cb = due->callback_;
    if (due->repeats()) {
        // Missed firings are skipped, not caught up: the next one is the first
        // point of the timer's grid after now.
        const double fired = due->fireDate();
        // With a fire date of 10, an interval of 2 and now at 15, floor(2.5) + 1 gives 3 steps and
        // the next date is 16. The added 1 keeps the date after now even when now falls on the
        // grid: at 14 it is also 16.
        const double steps = std::floor((now - fired) / due->interval_) + 1.0;
        due->fireDate_ = fired + steps * due->interval_;
    } else {
        due->valid_ = false;
        due->callback_ = nullptr;
        std::erase(timers_, due);
    }
    if (cb) {
        due->firing_ = true;
        struct ClearFiring {
            Timer& timer;
            ~ClearFiring() { timer.firing_ = false; }
        };
        ClearFiring clear{*due}; // runs after the lock is taken back
        callUnlocked(lock, [&] { cb(*due); });
    }
    return true;
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard lock(wakeMutex_);
    wakeHandler_ = std::move(handler);
}

void RunLoop::wake() {
    // Held during the handler's call, so setWakeHandler() on another thread returns only after a
    // running handler has finished.
    std::lock_guard lock(wakeMutex_);
    if (wakeHandler_) {
        wakeHandler_();
    }
}

std::optional<double> RunLoop::nextDueDate(RunLoopMode mode) const {
    std::lock_guard lock(mutex_);
    const bool asyncWaits = std::any_of(async_.begin(), async_.end(),
                                        [mode](const AsyncItem& a) { return includesMode(a.modes, mode); });
    if (asyncWaits) {
        return clock_->now();
    }
    const double none = std::numeric_limits<double>::infinity();
    // Infinity stands for no timer. An overdue timer gives a date in the past.
    const double next = nextFireDate(mode, none);
    if (next == none) {
        return std::nullopt;
    }
    return next;
}

// Needs mutex_ held. Timers being fired are left out as in serviceOne(); otherwise a nested run
// could wake again and again for one it will not service.
double RunLoop::nextFireDate(RunLoopMode mode, double limit) const {
    double next = limit;
    for (const auto& t : timers_) {
        if (t->isValid() && !t->firing_ && includesMode(t->modes_, mode)) {
            next = std::min(next, t->fireDate());
        }
    }
    return next;
}

} // namespace qx::foundation
