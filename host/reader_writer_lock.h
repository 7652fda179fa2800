// A reader/writer lock: any number of readers at once; a writer keeps new readers out (they
// block on the critical section it holds) and waits until the current readers have left.
// Both sides may be entered again by the thread that holds the write side.
#pragma once

#include "platform/win/windows.h"

namespace snapvue {

class ReaderWriterLock {
public:
    ReaderWriterLock();
    ~ReaderWriterLock();
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    void EnterRead();
    void LeaveRead();
    // Returns holding the critical section, with no reader inside.
    void EnterWrite();
    void LeaveWrite();

    // Writers waiting for readers to leave; for tests that need to know a writer is blocked.
    LONG WaitingWriters();

    class ReadGuard {
    public:
        explicit ReadGuard(ReaderWriterLock& lock) : m_lock(lock) { m_lock.EnterRead(); }
        ~ReadGuard() { m_lock.LeaveRead(); }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;

    private:
        ReaderWriterLock& m_lock;
    };

    class WriteGuard {
    public:
        explicit WriteGuard(ReaderWriterLock& lock) : m_lock(lock) { m_lock.EnterWrite(); }
        ~WriteGuard() { m_lock.LeaveWrite(); }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;

    private:
        ReaderWriterLock& m_lock;
    };

private:
    CRITICAL_SECTION m_section;
    LONG m_readers = 0;
    // A count, not a flag: with a flag, the first of two waiting writers to get in cleared it
    // and the second was never woken again.
    LONG m_waitingWriters = 0;
    HANDLE m_readersLeft;  // auto-reset, signalled when the last reader leaves before a writer
};

}  // namespace snapvue
