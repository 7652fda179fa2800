#include "platform/win/critical_section.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "platform/win/thread.h"

namespace {

// What the storage holds. The owner is kept beside the lock so that a Leave by a thread that does
// not hold the section is refused before it reaches the lock.
struct Section {
    pthread_mutex_t lock;
    std::atomic<DWORD> owner;
    DWORD recursion;  // touched only by the owner
};

static_assert(sizeof(Section) <= sizeof(CRITICAL_SECTION::m_storage));
static_assert(alignof(Section) <= 8);

Section* Get(LPCRITICAL_SECTION section) {
    return std::launder(reinterpret_cast<Section*>(section->m_storage));
}

void Entered(Section* section) {
    section->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    ++section->recursion;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    auto* state = new (section->m_storage) Section;
    state->owner.store(0);
    state->recursion = 0;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&state->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    Section* state = Get(section);
    pthread_mutex_destroy(&state->lock);
    state->~Section();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    Section* state = Get(section);
    pthread_mutex_lock(&state->lock);
    Entered(state);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return FALSE;
    Section* state = Get(section);
    if (pthread_mutex_trylock(&state->lock) != 0) return FALSE;
    Entered(state);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    Section* state = Get(section);
    // Only the owner can see its own id here; any other thread sees another value.
    if (state->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
    if (--state->recursion == 0) state->owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&state->lock);
}
