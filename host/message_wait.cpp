#include "host/message_wait.h"

#include "platform/win/windows.h"

namespace snapvue {

DWORD WaitPumpingMessages(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
                          UINT* stopMessage) {
    const DWORD start = GetTickCount();
    const DWORD messageResult = WAIT_OBJECT_0 + count;
    for (;;) {
        DWORD result;
        if (timeoutMs == INFINITE) {
            result = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, wakeMask);
        } else {
            // Unsigned subtraction keeps the elapsed time right across the tick count's wrap.
            DWORD elapsed = GetTickCount() - start;
            result = elapsed >= timeoutMs
                         ? WAIT_TIMEOUT
                         : MsgWaitForMultipleObjects(count, handles, FALSE, timeoutMs - elapsed,
                                                     wakeMask);
        }
        if (result != messageResult) {
            if (result == WAIT_TIMEOUT && stopMessage != nullptr) *stopMessage = WM_TIMER;
            return result;
        }
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
        if (stopMessage != nullptr && message.message == *stopMessage) return messageResult;
        if (message.message == WM_QUIT) {
            if (stopMessage != nullptr) *stopMessage = WM_QUIT;
            PostQuitMessage(0);
            return messageResult;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

UINT SleepPumpingMessages(DWORD milliseconds) {
    WaitPumpingMessages(0, nullptr, milliseconds, 255, nullptr);
    return WM_TIMER;
}

}  // namespace snapvue
