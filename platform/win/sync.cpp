/*
 * Implements events and mutexes as waitable objects, with named ones kept in a single process-wide
 * map of weak references. CreateNamed and OpenNamed resolve a name under the namespace lock and
 * pass the object to InsertHandle, which produces the handle. Wait functions then call
 * IsSignalledFor and Acquire under the dispatcher lock. In this file every change to event or
 * mutex state also happens under the dispatcher lock, and WakeWaiters is called whenever an object
 * may have become signalled. A mutex and the queue of its owning thread point at each other: the
 * queue's m_ownedMutexes holds a strong reference, while m_owner points back without ownership.
 */
#include "platform/win/sync.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "platform/win/thread_queue.h"

namespace {

using snapvue::detail::DispatcherLock;
using snapvue::detail::KernelObject;
using snapvue::detail::ThreadQueue;
using snapvue::detail::WaitableObject;

// An event has no owner, so its signalled state looks the same to every waiter.
class EventObject : public WaitableObject {
public:
    EventObject(bool manualReset, bool signalled)
        : m_manualReset(manualReset), m_signalled(signalled) {}
    bool IsSignalledFor(const ThreadQueue&) const override { return m_signalled; }
    // An auto-reset event is consumed by the wait that takes it, so the next waiter tested finds
    // it unsignalled. The result is false because an event is never abandoned.
    bool Acquire(ThreadQueue&) override {
        if (!m_manualReset) m_signalled = false;
        return false;
    }
    // Only a transition to signalled can satisfy a wait, so resetting wakes no one.
    void Set(bool signalled) {
        m_signalled = signalled;
        if (signalled) WakeWaiters();
    }

private:
    const bool m_manualReset;
    bool m_signalled;
};

// enable_shared_from_this lets Acquire store a shared_ptr to the mutex in the owner's
// m_ownedMutexes. This requires the mutex to be held by a shared_ptr before Acquire is called,
// which make_shared in CreateMutexW ensures.
class MutexObject : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
public:
    // The owner counts as signalled too, which is what lets the owning thread take the mutex again
    // recursively.
    bool IsSignalledFor(const ThreadQueue& waiter) const override {
        return m_owner == nullptr || m_owner == &waiter;
    }
    // The first take records ownership in both directions, and every take raises the recursion
    // count. For example, two takes need two ReleaseMutex calls. The abandoned flag is cleared
    // here, so only the first wait after the owner ended reports WAIT_ABANDONED.
    bool Acquire(ThreadQueue& waiter) override {
        if (m_owner == nullptr) {
            waiter.m_ownedMutexes.push_back(shared_from_this());
            m_owner = &waiter;
        }
        ++m_recursion;
        bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned;
    }
    // This runs for a thread that ended while still owning the mutex. Ownership is dropped at once
    // whatever the recursion depth, and the abandoned flag is left for the next taker.
    void OwnerEnded() override {
        m_owner = nullptr;
        m_recursion = 0;
        m_abandoned = true;
        WakeWaiters();
    }
    // false when the thread does not own the mutex.
    bool Release(ThreadQueue& thread) {
        if (m_owner != &thread) return false;
        // Only the last level of ownership frees the mutex. At that point the owner's queue drops
        // its reference, and waiters are woken to retry.
        if (--m_recursion == 0) {
            auto& owned = thread.m_ownedMutexes;
            auto self = std::find_if(owned.begin(), owned.end(),
                                     [this](const auto& object) { return object.get() == this; });
            if (self != owned.end()) owned.erase(self);
            m_owner = nullptr;
            WakeWaiters();
        }
        return true;
    }

private:
    // The owning thread's queue; it holds a reference to us while it owns us.
    ThreadQueue* m_owner = nullptr;
    // The number of outstanding takes by the owner; it is 0 whenever m_owner is null.
    DWORD m_recursion = 0;
    bool m_abandoned = false;
};

// Named objects by name; entries die with their objects.
struct Namespace {
    std::mutex lock;
    std::map<std::wstring, std::weak_ptr<KernelObject>> objects;
};

// The namespace is allocated once and never deleted, so lookups made while statics are being
// destroyed at exit still reach a live object.
Namespace& Names() {
    static Namespace* names = new Namespace;
    return *names;
}

// Creates or opens a named object of type T; make builds a new one.
template <class T, class Make>
HANDLE CreateNamed(LPCWSTR name, Make make) {
    try {
        // A null or empty name makes an unnamed object that never enters the map.
        if (name == nullptr || *name == L'\0') {
            HANDLE handle = snapvue::detail::InsertHandle(make());
            if (handle != nullptr) SetLastError(0);
            return handle;
        }
        Namespace& names = Names();
        std::unique_lock<std::mutex> guard(names.lock);
        // For a new name, operator[] inserts an empty entry. An entry whose object has died is
        // reused in the same place.
        std::weak_ptr<KernelObject>& entry = names.objects[name];
        std::shared_ptr<KernelObject> existing = entry.lock();
        if (existing) {
            // A name held by the other kind of object fails; it is not replaced.
            if (!std::dynamic_pointer_cast<T>(existing)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // The namespace lock is released before InsertHandle, and the local shared_ptr keeps
            // the object alive in the meantime.
            guard.unlock();
            HANDLE handle = snapvue::detail::InsertHandle(existing);
            // The last error is set only when a handle came back.
            if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        // make runs under the namespace lock, so two creators of the same name cannot both build
        // one. For a mutex, make also takes the dispatcher lock, so here the namespace lock is
        // taken before the dispatcher lock.
        std::shared_ptr<T> created = make();
        // The map holds only a weak reference and does not keep the object alive. Once no one else
        // holds it, the name is free again.
        entry = created;
        guard.unlock();
        HANDLE handle = snapvue::detail::InsertHandle(created);
        if (handle != nullptr) SetLastError(0);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

template <class T>
HANDLE OpenNamed(LPCWSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<KernelObject> existing;
    {
        Namespace& names = Names();
        std::lock_guard<std::mutex> guard(names.lock);
        auto found = names.objects.find(name);
        if (found != names.objects.end()) {
            existing = found->second.lock();
            // Dead entries are pruned here, on lookup.
            if (!existing) names.objects.erase(found);
        }
    }
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return snapvue::detail::InsertHandle(existing);
}

BOOL ChangeEvent(HANDLE handle, bool signalled) {
    // The lookup fails for a handle of any other kind, such as a mutex or a thread.
    auto event = snapvue::detail::LookupHandleAs<EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(DispatcherLock());
    event->Set(signalled);
    return TRUE;
}

}  // namespace

// manualReset and initialState apply only when a new event is made; make is never called for a
// name that already exists.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateNamed<EventObject>(name, [&] {
        return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    return OpenNamed<EventObject>(name);
}

BOOL SetEvent(HANDLE event) {
    return ChangeEvent(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return ChangeEvent(event, false);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    // The queue is needed before the dispatcher lock is taken (creating it takes other locks).
    std::shared_ptr<ThreadQueue> self;
    try {
        self = snapvue::detail::CurrentQueue();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Initial ownership is taken inside make, so initialOwner affects only a newly created mutex.
    return CreateNamed<MutexObject>(name, [&] {
        auto mutex = std::make_shared<MutexObject>();
        if (initialOwner) {
            std::lock_guard<std::mutex> guard(DispatcherLock());
            mutex->Acquire(*self);
        }
        return mutex;
    });
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    return OpenNamed<MutexObject>(name);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = snapvue::detail::LookupHandleAs<MutexObject>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The queue is fetched before the dispatcher lock is taken, for the same reason as in
    // CreateMutexW.
    std::shared_ptr<ThreadQueue> self = snapvue::detail::CurrentQueue();
    std::lock_guard<std::mutex> guard(DispatcherLock());
    if (!mutex->Release(*self)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
