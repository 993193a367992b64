// Makes every allocation of at least a given size fail while a guard lives,
// so tests can show what an operation does when memory runs out.
#pragma once

#include <cstddef>

namespace frame_test {

class FailAllocationsFrom {
public:
    explicit FailAllocationsFrom(std::size_t bytes);
    ~FailAllocationsFrom();
    FailAllocationsFrom(const FailAllocationsFrom&) = delete;
    FailAllocationsFrom& operator=(const FailAllocationsFrom&) = delete;
};

} // namespace frame_test
