// Allocation failures on purpose, for tests of what code does when memory
// runs out. Linking this replaces the process's operator new (every form);
// other allocators a test wants to fail (a library's own hook) are pointed
// at allocate().
#pragma once

#include <cstddef>

namespace qx::test {

// Null when a failure is due, else std::malloc; freed with std::free.
void* allocate(std::size_t n) noexcept;

// Every allocation of at least `bytes` fails while the guard lives.
class FailAllocationsFrom {
public:
    explicit FailAllocationsFrom(std::size_t bytes);
    ~FailAllocationsFrom();
    FailAllocationsFrom(const FailAllocationsFrom&) = delete;
    FailAllocationsFrom& operator=(const FailAllocationsFrom&) = delete;
};

// One failing allocation: the nth allocation made while armed (counted
// over every armed stretch) fails, every other succeeds. One at a time.
class AllocationFault {
public:
    explicit AllocationFault(long n);
    ~AllocationFault() { disarm(); }
    AllocationFault(const AllocationFault&) = delete;
    AllocationFault& operator=(const AllocationFault&) = delete;

    void arm();
    void disarm();
    // Whether the failure has happened.
    bool struck() const;
};

// Runs body(fault) for n = 0, 1, 2 ... with the nth armed allocation
// failing, until a run in which the code under test made fewer than n + 1
// allocations (no failure struck), or `limit` runs. body builds its inputs,
// arms the fault around the calls under test and checks after disarming.
// Returns the number of runs.
template <class Body> long forEachAllocationFault(Body&& body, long limit = 100000) {
    for (long n = 0; n < limit; ++n) {
        AllocationFault fault(n);
        body(fault);
        fault.disarm();
        if (!fault.struck())
            return n + 1;
    }
    return limit;
}

} // namespace qx::test
