// The viewer's loading status: the holder that keeps the status under its own critical section
// and answers the ILoadingStatus operations. What only
// the viewer knows (the load-complete transition, the hosted browser) is reached through
// LoadingStatusHost.
#pragma once

#include "platform/win/critical_section.h"
#include "platform/win/window.h"
#include "snapvue/loading_status.h"

namespace snapvue {

// What the status holder needs from the viewer. Called on the viewer's thread, never while the
// status lock is held.
class LoadingStatusHost {
public:
    // The load-complete transition (idempotent on the viewer's side).
    virtual void SetLoadComplete(bool complete) = 0;
    // *busy (already 0) becomes 1 while the hosted page or one of its frames is not complete.
    // E_FAIL when there is no hosted browser offering IWebBrowser2.
    virtual HRESULT BrowserBusyState(LONG* busy) = 0;
    // The hosted browser's window, or the failure of asking the browser for it.
    virtual HRESULT BrowserWindow(HWND* window) = 0;

protected:
    ~LoadingStatusHost() = default;
};

// The loading status of one viewer and the ILoadingStatus operations over it; the viewer
// forwards its ILoadingStatus members here. The status starts at LOADSTATUS_ONLOADING. Safe to
// call from any thread; the host is called on the calling thread.
class LoadingStatusHolder {
public:
    // host may be null: then SetLoadComplete is not called and the browser questions fail with
    // E_FAIL. The host must outlive the holder.
    explicit LoadingStatusHolder(LoadingStatusHost* host);
    ~LoadingStatusHolder();
    LoadingStatusHolder(const LoadingStatusHolder&) = delete;
    LoadingStatusHolder& operator=(const LoadingStatusHolder&) = delete;

    // The status under the status lock; E_POINTER for null.
    HRESULT GetLoadingStatus(LOADSTATUS* newStatus);
    // Stores the status under the status lock; LOADSTATUS_LOADINGCOMPLETE then also calls the
    // host's SetLoadComplete(true) (after the lock is left). E_INVALIDARG, and nothing changes,
    // for a value that is not a LOADSTATUS.
    HRESULT SetLoadingStatus(LOADSTATUS newStatus);
    // E_POINTER for null; otherwise writes 0 and asks the host (E_FAIL without a host).
    HRESULT GetBrowserBusyState(LONG* BrowserState);
    // E_POINTER for null; otherwise the host's browser window as a 32-bit value (0 when the
    // host fails, with its failure code; E_FAIL without a host).
    HRESULT GetBrowserHWND(LONG* BrowserState);

private:
    LoadingStatusHost* m_host;
    CRITICAL_SECTION m_statusLock;
    LOADSTATUS m_status = LOADSTATUS_ONLOADING;
};

}  // namespace snapvue
