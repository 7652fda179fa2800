// The thread mouse hook that reports right-button releases anywhere in a viewer's browser
// window. Windows are registered per thread: the first registration of a thread installs a
// WH_MOUSE hook for that thread, the last unregistration removes it. The hook procedure climbs
// from the message's window through its parents to the first registered window and, for
// WM_RBUTTONUP, raises OnRightClick through that window's client with the two-row bag ("AbsX",
// "AbsY": the cursor's screen position); when that does not fail the page never sees the
// release.
//
// The table is shared by every thread of the process under one lock, which is never held while
// a client is called or released.
#pragma once

#include "platform/win/hook.h"
#include "viewer/user_event_firer.h"

namespace snapvue {

// Registers window for the calling thread with client. S_OK when added (the thread's hook is
// installed with the first window) or when the window's client was replaced by another;
// S_FALSE when window is registered with this client already. E_POINTER for a null window or
// client; E_FAIL when the hook cannot be installed (nothing is registered then).
HRESULT RegisterMouseHookWindow(HWND window, ISSVUserEventFirer* client);
// Unregisters window for the calling thread; the hook goes with its last window (a failure to
// remove it is returned as the last error's HRESULT; the record goes anyway). E_INVALIDARG when
// window is not registered. A null window removes the thread's hook and all its windows at
// once (S_FALSE when there was none).
HRESULT UnregisterMouseHookWindow(HWND window);
// How many windows the calling thread has registered (0 without a hook).
LONG MouseHookWindowCount();

}  // namespace snapvue
