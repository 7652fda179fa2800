// A lock over an unnamed mutex: waits without time-out, and the owning thread may acquire it
// again (each Acquire needs its Release).
#pragma once

#include "platform/base/wintypes.h"

namespace snapvue {

class MutexLock {
public:
    MutexLock();
    ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Acquire();
    // Releasing a lock the calling thread does not hold does nothing.
    void Release();

    class Guard {
    public:
        explicit Guard(MutexLock& lock) : m_lock(lock) { m_lock.Acquire(); }
        ~Guard() { m_lock.Release(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        MutexLock& m_lock;
    };

private:
    HANDLE m_mutex;
};

}  // namespace snapvue
