// Inside the platform: the kernel objects behind handles and the lock that their waits share.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/handle.h"

namespace snapvue::detail {

class ThreadQueue;

// One lock guards the state of every waitable object and every thread's message queue, so that a
// wait tests several objects and the queue at once and takes what it needs atomically.
std::mutex& DispatcherLock();

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object a thread can wait for. Every member is called under the dispatcher lock.
class WaitableObject : public KernelObject {
public:
    virtual bool IsSignalledFor(const ThreadQueue& waiter) const = 0;
    // Takes what a satisfied wait consumes (auto-reset, ownership); true when the wait must
    // report abandonment.
    virtual bool Acquire(ThreadQueue& waiter) {
        (void)waiter;
        return false;
    }
    // The thread that owned the object ended while owning it.
    virtual void OwnerEnded() {}

    void AddWaiter(ThreadQueue* waiter) { m_waiters.push_back(waiter); }
    void RemoveWaiter(ThreadQueue* waiter);
    void WakeWaiters() const;

private:
    std::vector<ThreadQueue*> m_waiters;
};

// A new handle for the object; null and ERROR_NOT_ENOUGH_MEMORY when out of memory.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a null, closed or unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace snapvue::detail
