// Waiting for kernel objects (events, mutexes, threads, processes) and for messages.
#pragma once

#include "platform/win/handle.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD MWMO_WAITALL = 0x0001;
inline constexpr DWORD MWMO_ALERTABLE = 0x0002;
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// WAIT_OBJECT_0 when the object is signalled (an auto-reset event is reset, a mutex taken),
// WAIT_ABANDONED for a mutex whose owner ended, WAIT_TIMEOUT after ms milliseconds (INFINITE
// waits for ever, 0 only tests). WAIT_FAILED and ERROR_INVALID_HANDLE for a handle that is not
// a waitable object. Messages sent to the thread are not run meanwhile.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// waitAll FALSE: WAIT_OBJECT_0 + the lowest index of a signalled object, which alone is taken.
// waitAll TRUE: waits until all are signalled at the same moment and takes them all at once;
// WAIT_OBJECT_0, or WAIT_ABANDONED_0 + the index of an abandoned mutex among them. WAIT_FAILED and
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS, null handles array or a
// handle given twice with waitAll; ERROR_INVALID_HANDLE for a bad handle.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// As WaitForMultipleObjects (count may be 0), and also returns WAIT_OBJECT_0 + count when input
// of a kind in wakeMask (QS_*) has arrived in the calling thread's queue since the thread last
// looked at it with GetMessageW or PeekMessageW: a message that was peeked at and left in the
// queue does not end the wait again. A due timer counts as long as it is due (QS_TIMER). Messages
// sent from other threads are run inside the wait, whatever the mask, and do not end it. With
// waitAll the wait ends when all objects are signalled (taken at once) or when input comes
// (Windows asks for both at once; nothing here relies on that form).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask);
// flags: MWMO_WAITALL, MWMO_INPUTAVAILABLE (input already in the queue counts, not only new
// input); MWMO_ALERTABLE is ignored (there are no APCs).
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask,
                                  DWORD flags);
