// Makes one chosen operator new of the calling thread fail, so that tests can walk a call
// through every allocation it makes and check what it does when memory runs out there.
// The test program's operator new forwards to the one it replaces (the sanitizer's or the C++
// library's), so sanitizers keep checking every allocation.
#pragma once

#include <cstddef>

namespace snapvue::test {

// While it lives, the calling thread's allocations are counted from 0 and allocation number
// failAt fails (std::bad_alloc, or null for the nothrow forms). Other threads are not affected.
// Not nestable.
class AllocationFailure {
public:
    explicit AllocationFailure(size_t failAt);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // True once the chosen allocation was reached (and failed).
    bool Triggered() const;
};

// While it lives, the calling thread's allocations are neither counted nor failed: for test
// doubles whose own bookkeeping is not under test.
class AllocationFailurePause {
public:
    AllocationFailurePause();
    ~AllocationFailurePause();
    AllocationFailurePause(const AllocationFailurePause&) = delete;
    AllocationFailurePause& operator=(const AllocationFailurePause&) = delete;

private:
    bool m_wasArmed;
};

}  // namespace snapvue::test
