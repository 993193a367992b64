// An object field of a settings model or page record: read and replaced as a
// whole, each indivisibly, from any thread.  A reader gets its own copy, which
// stays valid however the field changes afterwards.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pgw {

template <class T> class Guarded {
public:
    Guarded() = default;
    Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // For optional fields: the value, or `fallback` when the field is none.
    template <class U>
    requires requires(const T& t, U&& u) { t.value_or(std::forward<U>(u)); }
    auto valueOr(U&& fallback) const {
        std::lock_guard lock(mutex_);
        return value_.value_or(std::forward<U>(fallback));
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A string field that may be none.
using OptString = std::optional<std::string>;

} // namespace pgw
