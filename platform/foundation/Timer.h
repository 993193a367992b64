// A run-loop timer: fires once or repeatedly on the thread of the loop it is
// scheduled in, while that loop runs in one of the timer's modes.
#pragma once

#include "foundation/RunLoopMode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qx::foundation {

class RunLoop;

class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    // Stops the timer for good and drops its callback; safe from the callback
    // itself. Call it on the thread of the timer's loop.
    void invalidate();
    bool isValid() const { return valid_; }

    bool repeats() const { return interval_ > 0.0; }
    double interval() const { return interval_; }
    // Clock time of the next firing.
    double fireDate() const;
    RunLoopMode modes() const { return modes_; }

    Timer(double fireDate, double interval, RunLoopMode modes, const void* target, uint64_t order,
          Callback callback);

private:
    friend class RunLoop;

    std::atomic<double> fireDate_;
    const double interval_;
    const RunLoopMode modes_;
    const void* const target_; // what a cancel of delayed performs matches
    const uint64_t order_;     // creation order breaks ties between equal fire dates
    std::atomic<bool> valid_{true};
    bool firing_ = false; // a nested run of the loop does not fire it again meanwhile
    Callback callback_;
};

using TimerRef = std::shared_ptr<Timer>;

} // namespace qx::foundation
