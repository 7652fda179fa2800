// Per-thread message queues: posted, sent and quit messages and timers. A thread's queue is
// created the first time the thread uses any function of the platform's windowing or waiting
// parts (threads made by CreateThread have one from their start).
//
// Retrieval order of GetMessageW/PeekMessageW: sent messages from other threads are run first
// (they are never returned), then posted messages, then mouse input (see hook.h), then WM_QUIT
// once the quit flag is set, then WM_TIMER for a due timer. WM_QUIT ignores the filters.
//
// A message sent from another thread runs only when the target thread is in GetMessageW,
// PeekMessageW, MsgWaitForMultipleObjects(Ex) or in a SendMessage of its own; never while it is in
// WaitForSingleObject, WaitForMultipleObjects or Sleep.
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/last_error.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using PDWORD_PTR = DWORD_PTR*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT QS_KEY = 0x0001;
inline constexpr UINT QS_MOUSEMOVE = 0x0002;
inline constexpr UINT QS_MOUSEBUTTON = 0x0004;
inline constexpr UINT QS_POSTMESSAGE = 0x0008;
inline constexpr UINT QS_TIMER = 0x0010;
inline constexpr UINT QS_PAINT = 0x0020;
inline constexpr UINT QS_SENDMESSAGE = 0x0040;
inline constexpr UINT QS_HOTKEY = 0x0080;
inline constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
inline constexpr UINT QS_ALLEVENTS = 0x00BF;
inline constexpr UINT QS_ALLINPUT = 0x04FF;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// Posts to the queue of the window's thread; a null window posts a thread message to the calling
// thread. FALSE and ERROR_INVALID_WINDOW_HANDLE for a destroyed or unknown window (or one whose
// thread has ended).
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE and ERROR_INVALID_THREAD_ID when the thread has no queue (unknown or ended).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Sets the calling thread's quit flag: WM_QUIT (wParam = exitCode) comes once no posted message
// or input is left.
void PostQuitMessage(int exitCode);

// Waits for a message of the calling thread and removes it. 0 for WM_QUIT, -1 for a null msg or
// a filter window that is not a window, nonzero otherwise. hwnd filters one window ((HWND)-1:
// thread messages only); min..max filters message numbers (0, 0: all).
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// As GetMessageW without waiting: FALSE when nothing matches (or msg is null); TRUE for any
// message, WM_QUIT included. PM_REMOVE takes
// the message; PM_NOREMOVE leaves it (mouse hooks run only when it is taken).
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// There are no keyboard messages to translate: always FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of msg->hwnd (which must belong to the calling thread); WM_TIMER with a
// non-zero lParam calls that TIMERPROC instead. 0 for a null msg, thread messages and windows
// that are gone (ERROR_INVALID_WINDOW_HANDLE) or belong to another thread.
LRESULT DispatchMessageW(const MSG* msg);

// Same thread: calls the window procedure directly. Other thread: queues the message for that
// thread and blocks until it has run there; meanwhile messages sent to the calling thread are run.
// 0 and ERROR_INVALID_WINDOW_HANDLE for a window that is gone (also when it goes while waiting).
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageW with a time-out: nonzero and *result on success; 0 and ERROR_TIMEOUT when the
// target thread has not run the message within timeoutMs; 0 and ERROR_INVALID_WINDOW_HANDLE when
// the window is or goes away. A message the target has not started when the time-out expires is
// withdrawn and never runs; one already running finishes there and its result is discarded (the
// record it runs from stays alive until it finishes). SMTO_BLOCK: do not run messages sent to
// the caller while waiting. SMTO_ABORTIFHUNG: fail at once (ERROR_TIMEOUT) when the target thread
// is hung: it has not looked at its queue for the hung threshold (5 s, see SetHungThreshold) and
// is not waiting in GetMessageW, MsgWaitForMultipleObjects(Ex) or a SendMessage.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result);
// TRUE while the calling thread runs a message sent by another thread.
BOOL InSendMessage();

// A message number in 0xC000..0xFFFF, the same for names that differ only in case; 0 and
// ERROR_INVALID_PARAMETER for a null or empty name (or when the range is used up).
UINT RegisterWindowMessageW(LPCWSTR name);

// Creates or replaces the timer (hwnd, id) of the calling thread; hwnd must be a window of the
// calling thread. With a null hwnd a new id is chosen and returned (id is ignored). elapseMs is
// raised to at least 10. WM_TIMER (wParam = id, lParam = proc) is generated when the timer is
// due and no other message is waiting, at most one at a time per timer. 0 for a bad window.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// FALSE when there is no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace snapvue {

// How long a thread may go without looking at its queue before SMTO_ABORTIFHUNG counts it as
// hung (5000 ms by default). For tests: 0 makes every thread that is not waiting for messages
// count as hung at once. Returns the previous value.
DWORD SetHungThreshold(DWORD ms);

}  // namespace snapvue
