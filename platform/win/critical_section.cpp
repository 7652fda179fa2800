#include "platform/win/critical_section.h"

#include <pthread.h>

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::m_storage));
static_assert(alignof(pthread_mutex_t) <= 8);

pthread_mutex_t* Lock(LPCRITICAL_SECTION section) {
    return reinterpret_cast<pthread_mutex_t*>(section->m_storage);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    // A recursive mutex also refuses (EPERM) an unlock by a thread that does not hold it.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(Lock(section), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section != nullptr) pthread_mutex_destroy(Lock(section));
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    if (section != nullptr) pthread_mutex_lock(Lock(section));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return section != nullptr && pthread_mutex_trylock(Lock(section)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (section != nullptr) pthread_mutex_unlock(Lock(section));
}
