/*
 * Keeps the process-wide handle table that maps handle numbers to reference-counted kernel
 * objects, along with the shared dispatcher lock and the waiter lists of waitable objects. Lookup
 * returns a shared_ptr copy, so an object closed in the meantime stays alive for the caller until
 * it drops that copy.
 */
#include "platform/win/kernel_object.h"

#include <algorithm>
#include <map>
#include <new>

#include "platform/win/thread_queue.h"

namespace snapvue::detail {

namespace {

struct HandleTable {
    std::mutex lock;
    std::map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
    // Multiples of 4 as on Windows, never reused, so a stale handle stays invalid.
    ULONG_PTR next = 0x1000;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Handles() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

std::mutex& DispatcherLock() {
    // Heap-allocated and never deleted, like the handle table.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void WaitableObject::RemoveWaiter(ThreadQueue* waiter) {
    // Removes one occurrence only, so a queue added twice needs two removals.
    auto found = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (found != m_waiters.end()) m_waiters.erase(found);
}

void WaitableObject::WakeWaiters() const {
    for (ThreadQueue* waiter : m_waiters) waiter->Wake();
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Handles();
    try {
        std::lock_guard<std::mutex> guard(table.lock);
        ULONG_PTR value = table.next;
        table.objects.emplace(value, std::move(object));
        // Advanced only after emplace succeeds. Because numbering starts at 0x1000, a null handle
        // never matches an entry.
        table.next += 4;
        return reinterpret_cast<HANDLE>(value);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

}  // namespace snapvue::detail

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<snapvue::detail::KernelObject> object;
    {
        auto& table = snapvue::detail::Handles();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.objects.find(reinterpret_cast<ULONG_PTR>(handle));
        if (found == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moved out before erase so that the last reference can be dropped after the lock is
        // released. A destructor that touches handles would otherwise block on this non-recursive
        // mutex.
        object = std::move(found->second);
        table.objects.erase(found);
    }
    // The object may go here, outside the table lock.
    object.reset();
    return TRUE;
}
