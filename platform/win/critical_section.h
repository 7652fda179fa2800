// Critical sections: recursive locks for the threads of one process. The storage holds the lock
// itself, so a CRITICAL_SECTION must stay where it was initialised until it is deleted. Using
// one that is not initialised (or already deleted) is undefined, as on Windows.
#pragma once

#include "platform/base/wintypes.h"

struct CRITICAL_SECTION {
    alignas(8) unsigned char m_storage[48];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count is ignored; always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
// Deleting a section that a thread still holds leaves it unusable; do not.
void DeleteCriticalSection(LPCRITICAL_SECTION section);
// Waits for the section; a thread that holds it enters again (each Enter needs a Leave).
void EnterCriticalSection(LPCRITICAL_SECTION section);
// Enters without waiting: FALSE when another thread holds the section.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaves one level. A thread that does not hold the section changes nothing. A null section is
// ignored by every function here (TryEnter gives FALSE).
void LeaveCriticalSection(LPCRITICAL_SECTION section);
