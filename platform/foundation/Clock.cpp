/*
 * Implements two clocks behind one interface: one measures and blocks on real monotonic time, the
 * other is an atomic number that a wait moves forward instead of blocking. Deadlines are absolute
 * seconds on the clock's own scale, so they must be worked out from the same clock's now().
 */
#include "foundation/Clock.h"

#include <chrono>
#include <thread>

namespace qx::foundation {

namespace {

using SteadyDuration = std::chrono::steady_clock::duration;

// Deadlines far beyond any real wait; keeps the conversion to clock ticks from overflowing.
constexpr double kLongestWaitSeconds = 1.0e9;

SteadyDuration toSteady(double seconds) {
    if (seconds > kLongestWaitSeconds) {
        seconds = kLongestWaitSeconds;
    }
    return std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(seconds));
}

} // namespace

Clock& Clock::steady() {
    static SteadyClock clock;
    return clock;
}

double SteadyClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::waitUntil(double deadline, std::condition_variable& cv,
                            std::unique_lock<std::mutex>& lock) {
    // wait_for needs a duration, so the deadline becomes what is left of it; one already reached
    // returns without releasing the lock.
    double remaining = deadline - now();
    if (remaining <= 0.0) {
        return;
    }
    cv.wait_for(lock, toSteady(remaining));
}

void SteadyClock::sleepFor(double seconds) {
    if (seconds > 0.0) {
        std::this_thread::sleep_for(toSteady(seconds));
    }
}

void ManualClock::advance(double seconds) {
    if (seconds > 0.0) {
        advanceTo(now_.load() + seconds);
    }
}

void ManualClock::advanceTo(double t) {
    double cur = now_.load();
    // A failed exchange reloads cur, so the loop ends once t is stored or another thread has gone
    // further; time never moves back.
    while (cur < t && !now_.compare_exchange_weak(cur, t)) {
    }
}

void ManualClock::waitUntil(double deadline, std::condition_variable&, std::unique_lock<std::mutex>&) {
    advanceTo(deadline);
}

} // namespace qx::foundation
