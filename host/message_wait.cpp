#include "host/message_wait.h"

#include "platform/win/windows.h"

namespace snapvue {

DWORD WaitPumpingMessages(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
                          UINT* stopMessage) {
    const DWORD start = GetTickCount();
    const DWORD messageResult = WAIT_OBJECT_0 + count;
    // Each round takes one message. Waiting for new input only, as a plain message wait does,
    // would leave the rest of a queue untouched until something else arrived: messages already
    // queued count too.
    for (;;) {
        DWORD result;
        if (timeoutMs == INFINITE) {
            result = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, wakeMask,
                                                 MWMO_INPUTAVAILABLE);
        } else {
            // Unsigned subtraction keeps the elapsed time right across the tick count's wrap.
            DWORD elapsed = GetTickCount() - start;
            result = elapsed >= timeoutMs
                         ? WAIT_TIMEOUT
                         : MsgWaitForMultipleObjectsEx(count, handles, timeoutMs - elapsed,
                                                       wakeMask, MWMO_INPUTAVAILABLE);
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
