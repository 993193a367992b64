// Work handed to the main thread, which owns the user interface, the message
// panels and the job state.  Performs go through the main run loop in its
// default mode, so they wait while a modal alert runs, as on the platform.
#pragma once

#include <functional>

namespace pgw {

class MainThread {
public:
    static bool isMainThread();
    // Runs `fn` on the main thread and returns when it has run; on the main
    // thread itself it runs at once.  An exception of `fn` reaches the caller.
    static void performAndWait(const std::function<void()>& fn);
    // Runs `fn` on the main thread after a zero delay.
    static void performLater(std::function<void()> fn);
};

} // namespace pgw
