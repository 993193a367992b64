// Monotonic time in seconds for timers and waits. The real clock sleeps; the
// manual clock only moves when a test advances it or something waits on it,
// so tests of timed behaviour run without sleeping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qx::foundation {

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;

    // Blocks until now() >= deadline or `cv` is notified (spurious returns are
    // allowed); `lock` guards what the caller checks and is held on return.
    virtual void waitUntil(double deadline, std::condition_variable& cv,
                           std::unique_lock<std::mutex>& lock) = 0;

    // Blocks the calling thread for `seconds`.
    virtual void sleepFor(double seconds) = 0;

    // The process's real monotonic clock.
    static Clock& steady();
};

class SteadyClock final : public Clock {
public:
    double now() const override;
    void waitUntil(double deadline, std::condition_variable& cv, std::unique_lock<std::mutex>& lock) override;
    void sleepFor(double seconds) override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}

    double now() const override { return now_.load(); }
    void advance(double seconds);

    // Waiting and sleeping jump the clock forward to the end of the wait at once.
    void waitUntil(double deadline, std::condition_variable& cv, std::unique_lock<std::mutex>& lock) override;
    void sleepFor(double seconds) override { advance(seconds); }

private:
    void advanceTo(double t);

    std::atomic<double> now_;
};

} // namespace qx::foundation
