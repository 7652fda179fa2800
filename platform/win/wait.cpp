/*
 * A single Wait routine serves all four wait functions. It resolves the handles to objects,
 * registers the calling thread's queue as a waiter on each, and loops under the dispatcher lock
 * until the objects are taken, input arrives or time runs out. Each pass runs one sent message
 * when messages are pumped, tries to take the objects, checks queue input against the wake mask,
 * and then sleeps on the queue's m_wake until notified, until the deadline or until the next timer
 * is due. After the loop, waiter registration, m_pumping and m_lastLook are restored.
 */
#include "platform/win/wait.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/win/thread_queue.h"

namespace {

using snapvue::detail::Clock;
using snapvue::detail::ThreadQueue;
using snapvue::detail::WaitableObject;

// messages is true for the MsgWait forms. inputAvailable makes input already in the queue count,
// not only input that is new since the last look.
struct WaitRequest {
    DWORD count;
    const HANDLE* handles;
    bool waitAll;
    DWORD ms;
    bool messages;
    DWORD wakeMask;
    bool inputAvailable;
};

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

// Under the lock: the result if the wait is satisfied now (objects taken), else WAIT_TIMEOUT.
DWORD TrySatisfy(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                 ThreadQueue& self) {
    // Every object is tested before any is taken, so a wait that is not yet satisfied takes
    // nothing. Only the first abandoned index is reported. For example, with abandoned mutexes at
    // indexes 1 and 3 the result is WAIT_ABANDONED_0 + 1, and the abandonment at 3 is consumed
    // without being reported.
    if (waitAll) {
        for (const auto& object : objects) {
            if (!object->IsSignalledFor(self)) return WAIT_TIMEOUT;
        }
        DWORD result = WAIT_OBJECT_0;
        for (DWORD i = 0; i < objects.size(); ++i) {
            if (objects[i]->Acquire(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
        }
        return result;
    }
    // The lowest signalled index wins, and only that object is taken.
    for (DWORD i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalledFor(self)) {
            return objects[i]->Acquire(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
        }
    }
    return WAIT_TIMEOUT;
}

DWORD Wait(const WaitRequest& request) {
    // A count of 0 is allowed only for message waits, which can still end on input.
    if (request.count > MAXIMUM_WAIT_OBJECTS || (request.count == 0 && !request.messages) ||
        (request.count > 0 && request.handles == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    std::shared_ptr<ThreadQueue> self;
    try {
        objects.reserve(request.count);
        for (DWORD i = 0; i < request.count; ++i) {
            auto object = snapvue::detail::LookupHandleAs<WaitableObject>(request.handles[i]);
            if (!object) return Fail(ERROR_INVALID_HANDLE);
            // A duplicate is refused with waitAll because TrySatisfy would test the object once
            // and then take it twice.
            if (request.waitAll &&
                std::find(objects.begin(), objects.end(), object) != objects.end()) {
                return Fail(ERROR_INVALID_PARAMETER);
            }
            objects.push_back(std::move(object));
        }
        // The queue is obtained before the dispatcher lock is taken, since creating it may take
        // other locks.
        self = snapvue::detail::CurrentQueue();
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }

    const bool forever = request.ms == INFINITE;
    // For INFINITE the deadline is computed but ignored, because forever takes over. With 0 the
    // deadline is now, so the objects are tested once and the loop ends.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.ms);
    std::unique_lock<std::mutex> lock(snapvue::detail::DispatcherLock());
    // The dispatcher lock is held from registration and each test until the condition wait
    // releases it. A signal made under that lock therefore cannot fall between a test and the
    // sleep.
    for (const auto& object : objects) object->AddWaiter(self.get());
    if (request.messages) ++self->m_pumping;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (request.messages) {
            // m_lastLook is refreshed on every pass, so a thread blocked here still counts as
            // looking at its queue.
            self->m_lastLook = Clock::now();
            // While the sent message runs, the lock is released. Afterwards the loop starts over,
            // so objects and input are tested again against fresh state.
            if (snapvue::detail::RunOneSentMessage(lock, *self)) continue;
        }
        result = TrySatisfy(objects, request.waitAll, *self);
        if (result != WAIT_TIMEOUT) break;
        Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = forever ? Clock::time_point::max() : deadline;
        if (request.messages) {
            // Without MWMO_INPUTAVAILABLE only kinds that arrived since the last look count. A due
            // timer counts either way.
            DWORD bits = request.inputAvailable
                             ? snapvue::detail::PresentInputBits(*self, now)
                             : self->m_changeBits |
                                   (snapvue::detail::PresentInputBits(*self, now) & QS_TIMER);
            // QS_SENDMESSAGE is masked off because sent messages are run by this loop and never
            // end the wait. For example, with count 2 input ends the wait with WAIT_OBJECT_0 + 2.
            if ((bits & request.wakeMask & ~QS_SENDMESSAGE) != 0) {
                result = WAIT_OBJECT_0 + request.count;
                break;
            }
            if ((request.wakeMask & QS_TIMER) != 0) {
                // A timer that falls due does not notify m_wake, so the sleep is cut short to its
                // due time.
                wakeAt = std::min(wakeAt, snapvue::detail::NextTimerDue(*self));
            }
        }
        // The deadline is checked after the test, so a 0 ms wait still tests once. A spurious
        // wakeup just runs another pass.
        if (!forever && now >= deadline) break;
        // A wake time of time_point::max means there is no time limit, so an untimed wait is used
        // instead.
        if (wakeAt == Clock::time_point::max()) {
            self->m_wake.wait(lock);
        } else {
            self->m_wake.wait_until(lock, wakeAt);
        }
    }
    if (request.messages) {
        --self->m_pumping;
        self->m_lastLook = Clock::now();
    }
    for (const auto& object : objects) object->RemoveWaiter(self.get());
    return result;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    return Wait({1, &handle, false, ms, false, 0, false});
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    return Wait({count, handles, waitAll != FALSE, ms, false, 0, false});
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask) {
    return Wait({count, handles, waitAll != FALSE, ms, true, wakeMask, false});
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask,
                                  DWORD flags) {
    return Wait({count, handles, (flags & MWMO_WAITALL) != 0, ms, true, wakeMask,
                 (flags & MWMO_INPUTAVAILABLE) != 0});
}
