/*
 * Replaces the throwing and nothrow forms of single and array operator new with versions that
 * check a thread_local countdown, then forward to the definition found after this program in
 * dynamic lookup order. AllocationFailure arms the countdown with the index to fail. While it is
 * armed, each allocation advances next, and the matching one throws std::bad_alloc or returns
 * null. After that, triggered stays set and every later allocation passes through.
 * AllocationFailurePause disarms the countdown for its lifetime and then restores the earlier
 * armed flag, so a pause can sit inside an AllocationFailure without losing the count.
 */
#include "tests/viewer/allocation_failure.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

struct Countdown {
    bool armed = false;
    bool triggered = false;
    size_t next = 0;
    size_t failAt = 0;
};

thread_local Countdown t_countdown;

// True when this allocation is the one to fail.
bool ShouldFail() {
    Countdown& c = t_countdown;
    if (!c.armed || c.triggered) return false;
    // With failAt 2, calls 0 and 1 return false and only advance next. Call 2 returns true and
    // sets triggered, so nothing after it fails, even while still armed.
    if (c.next++ != c.failAt) return false;
    c.triggered = true;
    return true;
}

using NewFn = void* (*)(std::size_t);
using NewNothrowFn = void* (*)(std::size_t, const std::nothrow_t&);

// The definition this program's replacement hides, found after it in lookup order.
template <typename Fn>
Fn Next(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    // Without a next definition there is nothing to forward to, so the process stops here rather
    // than return an unusable pointer.
    if (found == nullptr) std::abort();
    return reinterpret_cast<Fn>(found);
}

}  // namespace

void* operator new(std::size_t size) {
    // The function-local static resolves the forwarding target once, on the first call of this
    // operator.
    static const NewFn next = Next<NewFn>("_Znwm");
    if (ShouldFail()) throw std::bad_alloc();
    return next(size);
}

void* operator new[](std::size_t size) {
    static const NewFn next = Next<NewFn>("_Znam");
    if (ShouldFail()) throw std::bad_alloc();
    return next(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
    static const NewNothrowFn next = Next<NewNothrowFn>("_ZnwmRKSt9nothrow_t");
    if (ShouldFail()) return nullptr;
    return next(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    static const NewNothrowFn next = Next<NewNothrowFn>("_ZnamRKSt9nothrow_t");
    if (ShouldFail()) return nullptr;
    return next(size, tag);
}

namespace snapvue::test {

AllocationFailure::AllocationFailure(size_t failAt) {
    // Re-arming resets next and triggered, so each AllocationFailure counts from allocation 0.
    t_countdown = Countdown{true, false, 0, failAt};
}

AllocationFailure::~AllocationFailure() {
    t_countdown.armed = false;
}

bool AllocationFailure::Triggered() const {
    return t_countdown.triggered;
}

AllocationFailurePause::AllocationFailurePause() : m_wasArmed(t_countdown.armed) {
    t_countdown.armed = false;
}

AllocationFailurePause::~AllocationFailurePause() {
    t_countdown.armed = m_wasArmed;
}

}  // namespace snapvue::test
