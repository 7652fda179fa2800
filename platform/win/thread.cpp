/*
 * Creates threads from a std::thread and a ThreadObject that the returned handle refers to. It
 * also provides thread and process ids, sleeping and a monotonic tick count. CreateThread and
 * RunThread meet on the object's condition variable under the dispatcher lock. The creator waits
 * for m_started so it can report the id, and the new thread waits until m_suspendCount reaches
 * zero, which ResumeThread brings about. When the routine returns, the thread's platform state is
 * ended first; only then does End record the exit code and wake waiters on the handle.
 */
#include "platform/win/thread.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <new>
#include <system_error>
#include <thread>

#include "platform/win/thread_object.h"
#include "platform/win/thread_queue.h"

namespace snapvue::detail {

// Once the thread has ended, the handle stays signalled for every waiter.
bool ThreadObject::IsSignalledFor(const ThreadQueue&) const {
    return m_ended;
}

void ThreadObject::End(DWORD exitCode) {
    m_exitCode = exitCode;
    m_ended = true;
    WakeWaiters();
}

}  // namespace snapvue::detail

namespace {

using snapvue::detail::DispatcherLock;
using snapvue::detail::ThreadObject;

// The new thread's side: report its id, wait while suspended, run, end.
void RunThread(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE routine,
               LPVOID parameter) {
    // The queue is created before the thread announces itself, so it already exists by the time
    // CreateThread returns.
    snapvue::detail::CurrentQueue();
    {
        std::unique_lock<std::mutex> lock(DispatcherLock());
        self->m_threadId = GetCurrentThreadId();
        self->m_started = true;
        self->m_stateChanged.notify_all();
        // The wait releases the lock while blocked. With CREATE_SUSPENDED the count is 1, so the
        // thread stays here until ResumeThread lowers it to 0.
        self->m_stateChanged.wait(lock, [&] { return self->m_suspendCount == 0; });
    }
    DWORD exitCode = routine(parameter);
    // Mutexes are abandoned and windows removed before anyone waiting on the handle sees the end.
    snapvue::detail::EndCurrentThread();
    // The exit code and m_ended are written under the dispatcher lock, which guards them and the
    // waiter list that End wakes.
    std::lock_guard<std::mutex> guard(DispatcherLock());
    self->End(exitCode);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (routine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<ThreadObject> object;
    HANDLE handle = nullptr;
    try {
        object = std::make_shared<ThreadObject>();
        // The count starts at 1 for CREATE_SUSPENDED and at 0 otherwise.
        object->m_suspendCount = (flags & CREATE_SUSPENDED) != 0 ? 1 : 0;
        handle = snapvue::detail::InsertHandle(object);
        if (handle == nullptr) return nullptr;
        // The object is passed by value, so the new thread shares ownership of it. The thread is
        // detached; waiting on the handle is the only way to learn that it ended.
        std::thread(RunThread, object, routine, parameter).detach();
    } catch (const std::bad_alloc&) {
        // If creating the thread throws, the handle already inserted is closed, so no handle is
        // left for a thread that never ran.
        if (handle != nullptr) CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    } catch (const std::system_error&) {
        if (handle != nullptr) CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(DispatcherLock());
    // Waits only until the new thread has stored its id, which happens before the routine runs
    // even for a suspended thread. CreateThread therefore never waits for the routine itself.
    object->m_stateChanged.wait(lock, [&] { return object->m_started; });
    if (threadId != nullptr) *threadId = object->m_threadId;
    return handle;
}

DWORD ResumeThread(HANDLE thread) {
    auto object = snapvue::detail::LookupHandleAs<ThreadObject>(thread);
    // Handles standing for a child process's main thread are refused, since that thread cannot be
    // resumed.
    if (!object || object->m_process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    std::lock_guard<std::mutex> guard(DispatcherLock());
    DWORD previous = object->m_suspendCount;
    // A count already at 0 is left unchanged and 0 is returned. For example, a count of 1 returns
    // 1, drops to 0 and releases the waiting thread.
    if (previous > 0 && --object->m_suspendCount == 0) object->m_stateChanged.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = snapvue::detail::LookupHandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(DispatcherLock());
    *exitCode = object->m_ended ? object->m_exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
    auto object = snapvue::detail::LookupHandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> guard(DispatcherLock());
    return object->m_threadId;
}

DWORD GetCurrentThreadId() {
    // Being thread_local, the syscall runs only on a thread's first call; later calls return the
    // cached id.
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

void Sleep(DWORD ms) {
    // A wait of 0 only yields, rather than asking sleep_for for a zero duration.
    if (ms == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

ULONGLONG GetTickCount64() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 250,000,000 ns give 5250 ms; the sub-millisecond part is dropped.
    return static_cast<ULONGLONG>(now.tv_sec) * 1000u +
           static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
}

DWORD GetTickCount() {
    // The cast keeps the low 32 bits, which is why this form wraps.
    return static_cast<DWORD>(GetTickCount64());
}
