// Modes a run loop runs in, as a bit set: a timer or perform is serviced while
// the loop runs in any mode of its set.
#pragma once

namespace qx::foundation {

enum class RunLoopMode : unsigned {
    Default = 1u << 0,
    ModalPanel = 1u << 1,
    EventTracking = 1u << 2,
    Common = Default | ModalPanel | EventTracking,
};

constexpr RunLoopMode operator|(RunLoopMode a, RunLoopMode b) {
    return static_cast<RunLoopMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// True when the set `modes` contains any mode of `mode`.
constexpr bool includesMode(RunLoopMode modes, RunLoopMode mode) {
    return (static_cast<unsigned>(modes) & static_cast<unsigned>(mode)) != 0;
}

} // namespace qx::foundation
