// Mouse hooks and synthesised mouse input. Only thread hooks of type WH_MOUSE exist. Hook
// procedures run on the hooked thread when it takes a mouse message from its queue
// (GetMessageW, or PeekMessageW with PM_REMOVE), newest hook first, with HC_ACTION, the message
// number as wParam and a MOUSEHOOKSTRUCT* as lParam; a nonzero result swallows the message.
#pragma once

#include "platform/win/message_queue.h"

using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);

struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
};
using LPMOUSEHOOKSTRUCT = MOUSEHOOKSTRUCT*;

inline constexpr int WH_MOUSE = 7;
inline constexpr int HC_ACTION = 0;
inline constexpr UINT HTCLIENT = 1;

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Installs a hook for the thread threadId (0: the calling thread; global hooks do not exist).
// Null and ERROR_INVALID_HOOK_FILTER for a type other than WH_MOUSE, ERROR_INVALID_PARAMETER for
// a null procedure, ERROR_INVALID_THREAD_ID for a thread without a queue. instance is ignored.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
// Calls the next (older) hook of the chain hook belongs to; 0 when there is none (or hook is no
// longer installed).
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// FALSE and ERROR_INVALID_HOOK_HANDLE for a hook that is not installed.
BOOL UnhookWindowsHookEx(HHOOK hook);

// The screen position of the last synthesised mouse message.
BOOL GetCursorPos(LPPOINT point);

namespace snapvue {

// Synthesises a mouse message (WM_MOUSEFIRST..WM_MOUSELAST) as a user's action would make it:
// queued as input for the window's thread with lParam the client coordinates, wParam the button
// of a button-down message (MK_*), pt the screen point. Hooks run when the thread takes it.
// FALSE and ERROR_INVALID_WINDOW_HANDLE for a window that is gone, ERROR_INVALID_PARAMETER for a
// message that is not a mouse message. Any thread may call it.
BOOL DeliverMouseMessage(HWND hwnd, UINT message, POINT screenPoint);
// The same delivered at once on the calling thread, which must own the window (else FALSE and
// ERROR_WINDOW_OF_OTHER_THREAD): hooks run, then the window procedure unless a hook swallowed
// the message. TRUE when the window procedure got it.
BOOL DeliverMouseMessageNow(HWND hwnd, UINT message, POINT screenPoint);

}  // namespace snapvue
