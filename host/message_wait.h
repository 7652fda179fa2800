// Waits that keep the calling thread's window messages flowing, so that a wait on the
// user-interface thread does not block the apartment. Window procedures and COM calls of the
// caller may run during the wait.
#pragma once

#include "platform/base/wintypes.h"

namespace snapvue {

// Waits for one of handles (count may be 0 and handles null), the time-out (INFINITE allowed)
// or, while messages matching wakeMask arrive, dispatches them. Returns the wait result:
// WAIT_OBJECT_0 + i for a signalled handle, WAIT_TIMEOUT, WAIT_FAILED, or WAIT_OBJECT_0 + count
// when the wait ended on a message: the message numbered *stopMessage (when stopMessage is given),
// or WM_QUIT, which is posted again so that the caller's own loop sees it. On return through a
// time-out *stopMessage is set to WM_TIMER, through WM_QUIT to WM_QUIT.
DWORD WaitPumpingMessages(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
                          UINT* stopMessage);

// Lets milliseconds pass while dispatching messages; always returns WM_TIMER (275).
UINT SleepPumpingMessages(DWORD milliseconds);

}  // namespace snapvue
