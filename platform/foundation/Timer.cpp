#include "foundation/Timer.h"

namespace qx::foundation {

Timer::Timer(double fireDate, double interval, RunLoopMode modes, const void* target, uint64_t order,
             Callback callback)
    : fireDate_(fireDate), interval_(interval > 0.0 ? interval : 0.0), modes_(modes), target_(target),
      order_(order), callback_(std::move(callback)) {}

void Timer::invalidate() {
    valid_ = false;
    // The loop calls a copy, so dropping this one inside the callback is safe; it
    // also keeps no code of a module alive in the loop once the module is done.
    callback_ = nullptr;
}

double Timer::fireDate() const {
    return fireDate_.load();
}

} // namespace qx::foundation
