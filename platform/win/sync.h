// Events and mutexes. Named objects share one namespace per process (names compare with case);
// nothing is shared between processes. Wait for them with the functions of wait.h.
#pragma once

#include "platform/win/handle.h"

inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A manual-reset event stays signalled until ResetEvent; an auto-reset event lets one wait
// through and resets itself. With a name that already exists the existing event is opened (its
// settings kept) and the last error is ERROR_ALREADY_EXISTS, otherwise 0. Null and
// ERROR_INVALID_HANDLE when the name belongs to a mutex. Security attributes are ignored.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
// Opens a named event (access rights are not checked). Null and ERROR_FILE_NOT_FOUND when there
// is none, ERROR_INVALID_HANDLE when the name belongs to a mutex, ERROR_INVALID_PARAMETER for a
// null name.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// FALSE and ERROR_INVALID_HANDLE for a handle that is not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A recursive mutex owned by a thread. When its owner ends without releasing it, the next wait
// that takes it returns WAIT_ABANDONED(+index). Named as CreateEventW (an existing mutex is opened
// and initialOwner ignored).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Releases one level of ownership. FALSE and ERROR_NOT_OWNER when the calling thread does not own
// it; ERROR_INVALID_HANDLE for a handle that is not a mutex.
BOOL ReleaseMutex(HANDLE mutex);
