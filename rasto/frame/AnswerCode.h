// The boundary of a plain-function entry point, which answers result codes:
// nothing a kernel throws may leave it.
#pragma once

#include "frame/KdiImageInfo.h"

#include <new>

namespace Kdi::Rasto {

// Kernel code for invalid data or state.
inline constexpr int kKdiInvalidData = 13;

// What body returns; when it throws, what failure(code) makes of the kernel
// code: 8 for memory running out, the thrown code of a kernel that throws
// one, 13 for anything else.
template <class Body, class Failure>
auto answerCode(Body&& body, Failure&& failure) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failure(kKdiNotEnoughMemory);
    } catch (int code) {
        return failure(code);
    } catch (...) {
        return failure(kKdiInvalidData);
    }
}

} // namespace Kdi::Rasto
