/*
 * Keeps one LOADSTATUS behind its own critical section and passes the browser questions on to the
 * host. Each browser getter writes 0 before asking the host, so the caller always reads a defined
 * value. The completion callback runs only after the status lock is left.
 */
#include "viewer/loading_status_holder.h"

namespace snapvue {

LoadingStatusHolder::LoadingStatusHolder(LoadingStatusHost* host) : m_host(host) {
    InitializeCriticalSection(&m_statusLock);
}

LoadingStatusHolder::~LoadingStatusHolder() {
    DeleteCriticalSection(&m_statusLock);
}

HRESULT LoadingStatusHolder::GetLoadingStatus(LOADSTATUS* newStatus) {
    if (newStatus == nullptr) return E_POINTER;
    EnterCriticalSection(&m_statusLock);
    *newStatus = m_status;
    LeaveCriticalSection(&m_statusLock);
    return S_OK;
}

HRESULT LoadingStatusHolder::SetLoadingStatus(LOADSTATUS newStatus) {
    // Anything outside the range from LOADSTATUS_ONLOADING to LOADSTATUS_LOADINGCOMPLETE is
    // refused before the lock is taken, so the stored status stays as it was.
    if (newStatus < LOADSTATUS_ONLOADING || newStatus > LOADSTATUS_LOADINGCOMPLETE) {
        return E_INVALIDARG;
    }
    EnterCriticalSection(&m_statusLock);
    m_status = newStatus;
    LeaveCriticalSection(&m_statusLock);
    // The load lock taken by SetLoadComplete is never held together with the status lock.
    if (newStatus == LOADSTATUS_LOADINGCOMPLETE && m_host != nullptr) {
        m_host->SetLoadComplete(true);
    }
    return S_OK;
}

HRESULT LoadingStatusHolder::GetBrowserBusyState(LONG* BrowserState) {
    if (BrowserState == nullptr) return E_POINTER;
    *BrowserState = 0;
    if (m_host == nullptr) return E_FAIL;
    HRESULT hr = m_host->BrowserBusyState(BrowserState);
    // The host may have written into *BrowserState before failing, so it is reset and a failure
    // always reports 0.
    if (FAILED(hr)) *BrowserState = 0;
    return hr;
}

HRESULT LoadingStatusHolder::GetBrowserHWND(LONG* BrowserState) {
    if (BrowserState == nullptr) return E_POINTER;
    *BrowserState = 0;
    if (m_host == nullptr) return E_FAIL;
    HWND window = nullptr;
    HRESULT hr = m_host->BrowserWindow(&window);
    if (SUCCEEDED(hr)) *BrowserState = HandleToLong(window);
    return hr;
}

}  // namespace snapvue
