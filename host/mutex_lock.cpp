/*
 * Wraps one unnamed Windows mutex created with the object. Acquire and Release each do nothing
 * when creation returned null.
 */
#include "host/mutex_lock.h"

#include "platform/win/windows.h"

namespace snapvue {

MutexLock::MutexLock() : m_mutex(CreateMutexW(nullptr, FALSE, nullptr)) {}

MutexLock::~MutexLock() {
    if (m_mutex != nullptr) CloseHandle(m_mutex);
}

void MutexLock::Acquire() {
    if (m_mutex != nullptr) WaitForSingleObject(m_mutex, INFINITE);
}

void MutexLock::Release() {
    if (m_mutex != nullptr) ReleaseMutex(m_mutex);
}

}  // namespace snapvue
