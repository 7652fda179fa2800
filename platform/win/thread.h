// Threads, thread and process ids, sleeping and the tick count.
#pragma once

#include "platform/win/handle.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STILL_ACTIVE = 259;

// Starts routine(parameter) on a new thread (stackSize and security are ignored) and returns a
// handle that is signalled when the thread ends; *threadId (if given) receives its id. With
// CREATE_SUSPENDED the thread has started but waits before routine until ResumeThread. Null and
// ERROR_INVALID_PARAMETER for a null routine, ERROR_NOT_ENOUGH_MEMORY when no thread can be made.
// The thread's mutexes are abandoned and its windows removed before its handle is signalled.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    LPDWORD threadId);
// Lowers the suspend count; returns the previous count (0 for a running thread), or 0xFFFFFFFF
// and ERROR_INVALID_HANDLE for a handle that is not a thread made by CreateThread.
DWORD ResumeThread(HANDLE thread);
// The thread's exit code, STILL_ACTIVE while it runs. FALSE and ERROR_INVALID_HANDLE for a
// handle that is not a thread (the thread handle of CreateProcessW counts as one), or
// ERROR_INVALID_PARAMETER for a null exitCode.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// 0 and ERROR_INVALID_HANDLE for a handle that is not a thread.
DWORD GetThreadId(HANDLE thread);
// The system's id of the calling thread (stable for its life, distinct between live threads).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Sleep(0) gives up the rest of the time slice. Messages are not run meanwhile.
void Sleep(DWORD ms);
// Milliseconds of a monotonic clock; the 32-bit form wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
