// Window classes and windows. Windows have no pixels here: a window is its class, procedure,
// styles, text, position and place in the parent chain. A child's position is relative to its
// parent's client area, which is the whole window (there is no non-client area). Positions in
// screen coordinates add up the parent chain.
//
// A window belongs to the thread that created it; only that thread destroys it. The window table
// is guarded, so the functions that Windows allows on other threads' windows (IsWindow, GetParent,
// GetWindowRect, IsWindowEnabled, IsWindowVisible, GetWindowThreadProcessId, PostMessageW,
// SendMessageW...) are safe from any thread. When a thread ends, its windows are removed without
// further messages. Every function taking an HWND fails with ERROR_INVALID_WINDOW_HANDLE (0, FALSE
// or null) when it is not a live window.
#pragma once

#include "platform/win/message_queue.h"

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));
inline const HWND HWND_TOP = nullptr;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

inline constexpr WPARAM SIZE_RESTORED = 0;

// Class names compare without case. A class is found by name and instance, else by name alone.
// 0 and ERROR_INVALID_PARAMETER for a null class, a wrong cbSize, no procedure or no name;
// ERROR_CLASS_ALREADY_EXISTS when the name is registered for that instance.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// FALSE and ERROR_CLASS_DOES_NOT_EXIST (name and instance must match), ERROR_CLASS_HAS_WINDOWS
// while windows of the class exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The class atom (as a BOOL) and *windowClass filled; FALSE and ERROR_CLASS_DOES_NOT_EXIST, or
// ERROR_INVALID_PARAMETER for a null output.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);

// Creates a window of the calling thread: sends WM_NCCREATE (FALSE: creation fails) and WM_CREATE
// (-1: the window is destroyed and null returned), both with a CREATESTRUCTW in lParam, then
// WM_SIZE and WM_MOVE. parent HWND_MESSAGE makes a message-only window (no parent, never visible,
// not found by WindowFromPoint). menu is the child's id. CW_USEDEFAULT gives 0. Null and
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_INVALID_WINDOW_HANDLE for a bad parent, ERROR_TLW_WITH_WSCHILD
// for WS_CHILD without a parent.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the window and then to its descendants (parents before children), then
// WM_NCDESTROY children first; after its WM_NCDESTROY a window is gone (IsWindow FALSE), its
// timers killed, messages sent to it and still waiting fail. FALSE and ERROR_ACCESS_DENIED from
// another thread. Destroying a window already being destroyed does nothing and returns TRUE.
BOOL DestroyWindow(HWND hwnd);
// WM_NCCREATE: TRUE; WM_CLOSE: DestroyWindow; WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH: the
// window text; all else 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// proc(hwnd, ...); 0 for a null proc.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND hwnd);
// The parent of a child window; null for top-level and message-only windows (no error then).
HWND GetParent(HWND hwnd);
// Makes newParent (null: none; HWND_MESSAGE: message-only) the parent; returns the previous
// parent. Null and ERROR_INVALID_PARAMETER when newParent is hwnd or one of its descendants.
HWND SetParent(HWND hwnd, HWND newParent);
// GA_PARENT: the parent (null for top-level); GA_ROOT, GA_ROOTOWNER: the top-level window.
HWND GetAncestor(HWND hwnd, UINT flags);
// TRUE when child is a descendant of parent.
BOOL IsChild(HWND parent, HWND child);

BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// The deepest visible, enabled window under the screen point (a disabled child gives its
// parent), or null.
HWND WindowFromPoint(POINT point);
// Moves and sizes; WM_MOVE / WM_SIZE are sent when position / size change.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// SWP_NOSIZE, SWP_NOMOVE, SWP_SHOWWINDOW, SWP_HIDEWINDOW are honoured; z-order is not kept.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// SW_HIDE clears WS_VISIBLE, every other command sets it (WM_SHOWWINDOW when it changes).
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
// Returns nonzero when the window was disabled before; WM_ENABLE when the state changes.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Characters copied (the NUL not counted; text cut to maxCount - 1); 0 on error or maxCount < 1.
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);
// The calling thread's own windows are asked with WM_GETTEXT; others' text is read directly.
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
// Sends WM_SETTEXT (DefWindowProcW stores the text). A null text sets an empty one.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);

// Adds the rectangle (null: the client area) to the window's update rectangle; nothing is
// painted. A null hwnd does nothing and returns TRUE.
BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase);
// The update rectangle (empty when valid); nonzero when it is not empty.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Null rect validates everything; a rect validates the update rectangle if it covers it.
BOOL ValidateRect(HWND hwnd, LPCRECT rect);

// GWLP_WNDPROC, GWLP_HINSTANCE, GWLP_ID, GWL_STYLE, GWL_EXSTYLE, GWLP_USERDATA, or a byte offset
// into the cbWndExtra bytes. 0 and ERROR_INVALID_INDEX for another index. The setter returns
// the previous value and leaves the last error as it was on success.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);

// The owning thread's id (0 for a bad window); *processId gets the process id when given.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
