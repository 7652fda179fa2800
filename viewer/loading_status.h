// The viewer's loading status: LOADSTATUS, the dual ILoadingStatus interface the viewer
// implements, and the holder that keeps the status under its own critical section. What only
// the viewer knows (the load-complete transition, the hosted browser) is reached through
// LoadingStatusHost.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/win/critical_section.h"
#include "platform/win/window.h"

enum LOADSTATUS : LONG {
    LOADSTATUS_ONLOADING = 0,
    LOADSTATUS_NORESPOND = 1,
    LOADSTATUS_LOADINGCOMPLETE = 2,
};

// Automation carries the enumeration as a 32-bit integer.
template <>
struct snapvue::detail::DispType<LOADSTATUS> : snapvue::detail::DispTypeIs<VT_I4> {};

struct ILoadingStatus : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS* newStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS newStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG* BrowserState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG* BrowserState) = 0;
};
SNAPVUE_INTERFACE_ID(ILoadingStatus, IDispatch,
                     {0x5E6F1A20, 0x7C31, 0x4B8E, {0x9D, 0x42, 0x3A, 0x10, 0xC6, 0x58, 0x21, 0x07}})

namespace snapvue {

inline constexpr DispMemberInfo kLoadingStatusMembers[] = {
    DispMember::Method<&ILoadingStatus::GetLoadingStatus>(
        L"GetLoadingStatus", 1, {DispArg::Retval(L"newStatus")}, L"The loading status"),
    DispMember::Method<&ILoadingStatus::SetLoadingStatus>(L"SetLoadingStatus", 2, {L"newStatus"},
                                                          L"Sets the loading status"),
    DispMember::Method<&ILoadingStatus::GetBrowserBusyState>(
        L"GetBrowserBusyState", 3, {DispArg::Retval(L"BrowserState")},
        L"1 while the page or one of its frames is still loading"),
    DispMember::Method<&ILoadingStatus::GetBrowserHWND>(L"GetBrowserHWND", 4,
                                                        {DispArg::Retval(L"BrowserState")},
                                                        L"The hosted browser's window handle"),
};
inline constexpr DispInterfaceInfo kLoadingStatusInfo = MakeDispInterface<ILoadingStatus>(
    L"ILoadingStatus", kLoadingStatusMembers, L"Loading status of the viewer");

}  // namespace snapvue

SNAPVUE_DISPATCH_INFO(ILoadingStatus, snapvue::kLoadingStatusInfo)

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

// A window handle carried in the 32-bit values of ILoadingStatus and window message results.
LONG HandleToLong(HWND window);
HWND LongToHandle(LONG value);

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
