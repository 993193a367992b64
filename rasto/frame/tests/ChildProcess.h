// Runs a test body in a forked child: the library log is a process-wide
// singleton that is never destroyed, so each logging case gets a process.
#pragma once

#include <functional>

namespace frame_test {

// The child's exit status (the body's result), or -1 when it did not exit.
int runInChild(const std::function<int()>& body);

} // namespace frame_test
