// Inside the platform: the object behind a thread handle, also used for the thread handle of a
// started process.
#pragma once

#include <condition_variable>

#include "platform/win/kernel_object.h"

namespace snapvue::detail {

// Members are guarded by the dispatcher lock.
class ThreadObject : public WaitableObject {
public:
    bool IsSignalledFor(const ThreadQueue& waiter) const override;
    // Sets the exit code and signals the handle.
    void End(DWORD exitCode);

    DWORD m_threadId = 0;
    DWORD m_exitCode = 0;
    bool m_started = false;
    bool m_ended = false;
    DWORD m_suspendCount = 0;
    // Stands for the main thread of a child process (cannot be resumed).
    bool m_process = false;
    std::condition_variable m_stateChanged;
};

}  // namespace snapvue::detail
