#include "host/reader_writer_lock.h"

namespace snapvue {

ReaderWriterLock::ReaderWriterLock() : m_readersLeft(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_section);
}

ReaderWriterLock::~ReaderWriterLock() {
    DeleteCriticalSection(&m_section);
    if (m_readersLeft != nullptr) CloseHandle(m_readersLeft);
}

void ReaderWriterLock::EnterRead() {
    EnterCriticalSection(&m_section);
    ++m_readers;
    LeaveCriticalSection(&m_section);
}

void ReaderWriterLock::LeaveRead() {
    EnterCriticalSection(&m_section);
    if (--m_readers == 0 && m_waitingWriters > 0) SetEvent(m_readersLeft);
    LeaveCriticalSection(&m_section);
}

void ReaderWriterLock::EnterWrite() {
    EnterCriticalSection(&m_section);
    while (m_readers > 0) {
        ++m_waitingWriters;
        LeaveCriticalSection(&m_section);
        WaitForSingleObject(m_readersLeft, INFINITE);
        EnterCriticalSection(&m_section);
        --m_waitingWriters;
    }
}

void ReaderWriterLock::LeaveWrite() {
    // Another writer may have started waiting while this one waited: with no reader inside,
    // pass the wake-up on so that it re-checks instead of sleeping for good.
    if (m_waitingWriters > 0 && m_readers == 0) SetEvent(m_readersLeft);
    LeaveCriticalSection(&m_section);
}

LONG ReaderWriterLock::WaitingWriters() {
    EnterCriticalSection(&m_section);
    LONG waiting = m_waitingWriters;
    LeaveCriticalSection(&m_section);
    return waiting;
}

}  // namespace snapvue
