/*
 * Hands functions to the main run loop in its default mode, either blocking until they finish or
 * returning at once.
 */
#include "app/foundation/MainThread.h"

#include "foundation/RunLoop.h"

#include <future>

namespace pgw {

using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

bool MainThread::isMainThread() {
    return &RunLoop::current() == &RunLoop::main();
}

void MainThread::performAndWait(const std::function<void()>& fn) {
    // Queueing and then waiting here would block the very loop that has to run fn.
    if (isMainThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    RunLoop::main().performAsync(
        [&] {
            try {
                fn();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        },
        RunLoopMode::Default);
    // Blocking keeps the locals captured by reference alive until fn has run.
    finished.get();
}

void MainThread::performLater(std::function<void()> fn) {
    RunLoop::main().performAsync(std::move(fn), RunLoopMode::Default);
}

} // namespace pgw
