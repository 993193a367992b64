// A block run once, after a delay, on the calling thread's run loop.
#pragma once

#include "foundation/RunLoop.h"

#include <functional>

namespace qx::ui {

inline void performBlockAfterDelay(std::function<void()> block, double seconds,
                                   foundation::RunLoopMode modes = foundation::RunLoopMode::Default) {
    if (block) {
        foundation::RunLoop::current().performAfterDelay(nullptr, seconds, std::move(block), modes);
    }
}

} // namespace qx::ui
