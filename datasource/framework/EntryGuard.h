// The boundary of the module's plain-C exports: nothing thrown inside (no
// memory, a storage hook or a clock that raises) leaves them; the failure
// becomes the function's empty or failing answer.
#pragma once

namespace qxds {

template <class R, class Fn> R NoThrow(R failed, Fn&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return failed;
    }
}

template <class Fn> void NoThrow(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

} // namespace qxds
