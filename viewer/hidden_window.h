// The viewer's hidden message-only window. The watchdog thread reaches the viewer only through
// the four messages below, sent to this window, so that they run on the viewer's thread while it
// pumps messages.
#pragma once

#include "viewer/loading_status_holder.h"

namespace snapvue {

// wParam 0; result: the loading status (GetLoadingStatus).
inline constexpr UINT kWmGetLoadingStatus = WM_USER + 1000;
// wParam: the new status; result 0 (SetLoadingStatus).
inline constexpr UINT kWmSetLoadingStatus = WM_USER + 1001;
// wParam 0; result: the busy state (GetBrowserBusyState).
inline constexpr UINT kWmGetBrowserBusyState = WM_USER + 1002;
// wParam 0; result: the browser window handle (GetBrowserHWND).
inline constexpr UINT kWmGetBrowserHwnd = WM_USER + 1003;

class HiddenWindow {
public:
    HiddenWindow() = default;
    // Destroys the window; must run on the thread that created it.
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // Creates the window on the calling thread, answering for status (not owned: it must stay
    // alive until Destroy). false, and nothing created, for a null status, when the window
    // already exists or when creation fails.
    bool Create(ILoadingStatus* status);
    // Destroys the window (on the creating thread); does nothing when there is none. Messages
    // still waiting to be sent to it fail.
    void Destroy();
    // Null when there is no window.
    HWND Handle() const { return m_window; }

private:
    HWND m_window = nullptr;
};

}  // namespace snapvue
