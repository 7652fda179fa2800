// The viewer's navigation: handing URLs to the hosted browser, filtering the browser's own
// navigations, counting documents until the load is complete, the loading status and the
// ambient download-control answer.

#include "platform/com/bstr.h"
#include "platform/wininet/wininet.h"
#include "protocol/htlfp_url.h"
#include "viewer/settings_timing.h"
#include "viewer/snapshot_viewer.h"

namespace snapvue {

namespace {

// The URL decoded as the browser's events carry it compared with the current URL.
std::wstring DecodeUrl(const std::wstring& url) {
    std::wstring buffer(kCurrentUrlCapacity, L'\0');
    DWORD length = kCurrentUrlCapacity;
    if (!InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &length, ICU_DECODE)) return url;
    buffer.resize(length);
    return buffer;
}

const wchar_t* StringOf(const VARIANT& value) {
    return value.vt == VT_BSTR ? (value.bstrVal != nullptr ? value.bstrVal : L"") : nullptr;
}

// Critical sections here are always taken and left on one path; a guard keeps them paired.
class LoadLockGuard {
public:
    explicit LoadLockGuard(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~LoadLockGuard() { LeaveCriticalSection(m_lock); }
    LoadLockGuard(const LoadLockGuard&) = delete;
    LoadLockGuard& operator=(const LoadLockGuard&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

}  // namespace

ComPtr<IWebBrowser2> SnapshotViewer::WebBrowser2() const {
    ComPtr<IWebBrowser2> browser;
    if (m_browser) {
        m_browser->QueryInterface(IID_IWebBrowser2,
                                  reinterpret_cast<void**>(browser.GetAddressOf()));
    }
    return browser;
}

bool SnapshotViewer::LoadComplete() {
    LoadLockGuard guard(&m_loadLock);
    return m_loadComplete;
}

bool SnapshotViewer::IsSingleDocumentLoad() {
    LoadLockGuard guard(&m_loadLock);
    return m_load.singleDocumentLoad;
}

bool SnapshotViewer::BeginSingleDocumentLoad() {
    LoadLockGuard guard(&m_loadLock);
    if (m_load.singleDocumentLoad) return false;
    m_load.singleDocumentLoad = true;
    return true;
}

HRESULT SnapshotViewer::Navigate(const std::wstring& url) {
    ComPtr<IWebBrowser2> browser = WebBrowser2();
    if (!browser) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    SetLoadComplete(false);
    m_pageRefreshes = false;
    // Marks hold objects of the documents that are about to go.
    m_pageReady = false;
    if (m_painter) m_painter->ResetHighlights();
    InstallMouseHook();
    // Browsers waiting for a sink belonged to the page that is going.
    m_sinks.ForgetPending();

    ComPtr<IOleControl> control;
    if (SUCCEEDED(m_browser->QueryInterface(IID_IOleControl,
                                            reinterpret_cast<void**>(control.GetAddressOf())))) {
        control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    }
    RegisterNamespaceIfAsked();
    m_currentUrl = DecodeUrl(url);

    // The watchdog must stop watching the previous load before this one starts.
    m_watchdog.WaitUntilIdle();

    m_javaReloader.Clear();
    // Counters, replacement state and the documents kept for the previous page.
    m_frameTree.Reset();
    m_navigating = 1;
    m_currentSnapshotKey = GetHtlfpKey(url, false);
    m_behaviors.ClearBehaviors();

    HRESULT hr = E_FAIL;
    try {
        Bstr target(url);
        hr = browser->Navigate(target.Get(), nullptr, nullptr, nullptr, nullptr);
    } catch (...) {
        m_navigating = 0;
        SetLoadingStatus(LOADSTATUS_LOADINGCOMPLETE);
        return E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        SetLoadingStatus(LOADSTATUS_ONLOADING);
        m_watchdog.Activate();
    }
    m_load.descriptionPath.clear();
    return hr;
}

void SnapshotViewer::SetLoadComplete(bool complete) {
    {
        LoadLockGuard guard(&m_loadLock);
        if (m_loadComplete == complete) return;
        m_loadComplete = complete;
    }
    if (!complete) return;
    ComPtr<IUnknown> keep(Identity());
    m_navigating = 0;
    if (m_pageRefreshes) {
        if (ComPtr<IWebBrowser2> browser = WebBrowser2()) browser->Stop();
    }
    NotifyHtmlEvent(SSVHtmlEventsLoadComplete, nullptr, nullptr);
    m_watchdog.Deactivate();
    LoadLockGuard guard(&m_loadLock);
    m_load.singleDocumentLoad = false;
}

// ---- Browser events --------------------------------------------------------------------------

void SnapshotViewer::BeforeNavigate2(IDispatch*, const VARIANT& url, VARIANT_BOOL* cancel) {
    const wchar_t* text = StringOf(url);
    if (!IsSingleDocumentLoad()) {
        // A snapshot whose load has completed cannot be navigated away from.
        if (text == nullptr || LoadComplete()) {
            *cancel = VARIANT_TRUE;
            return;
        }
        const std::wstring address = text;
        if (IsSnapshotUrl(text)) {
            if (m_load.fileToUrl.count(GetHtlfpFileName(address, false)) == 0) {
                *cancel = VARIANT_TRUE;
                return;
            }
        } else if (m_namespace.Registered()) {
            *cancel = VARIANT_TRUE;
            return;
        } else if (SnapshotFileTablePtr table = m_registry.Lookup(m_currentSnapshotKey)) {
            if (table->Find(address) == nullptr) {
                *cancel = VARIANT_TRUE;
                return;
            }
        }
    }
    if (text != nullptr) m_frameTree.PolledUrls().erase(text);
    m_frameTree.AddPendingDocumentLoad();
    m_frameTree.LowerPendingNavigations();
}

void SnapshotViewer::NewWindow2(IDispatch**, VARIANT_BOOL* cancel) {
    *cancel = VARIANT_TRUE;
}

HRESULT SnapshotViewer::NavigateComplete2(IDispatch* browser, const VARIANT* url) {
    if (browser == nullptr || url == nullptr) return E_POINTER;
    if (url->vt != VT_BSTR || url->bstrVal == nullptr) return E_INVALIDARG;
    const std::wstring address = url->bstrVal;
    // Documents created with a content type are set up by whoever created them.
    if (!GetHtlfpContentType(address, false).empty()) return S_OK;
    ComPtr<IUnknown> keep(Identity());
    InstallErrorHandler(browser);
    AttachSinks(browser);
    const size_t reloading = m_javaReloader.Count();
    m_javaReloader.ReloadJavaPages(browser);
    // The reload takes the place of this load, whose completion will not come: it was counted
    // when it started, and the reload is counted again.
    if (m_javaReloader.Count() > reloading && m_frameTree.PendingDocumentLoads() > 0) {
        m_frameTree.FinishPendingDocumentLoad();
    }
    return S_OK;
}

void SnapshotViewer::DocumentComplete(IDispatch* browser, const VARIANT& url) {
    // A document whose navigation was not reported, or a browser that waited for its page.
    if (browser != nullptr && (!m_sinks.Watches(browser) || m_sinks.PendingCount() > 0)) {
        ComPtr<IUnknown> keep(Identity());
        AttachSinks(browser);
    }
    if (LoadComplete()) return;
    const wchar_t* text = StringOf(url);
    if (text == nullptr || *text == L'\0') return;
    if (m_frameTree.PolledUrls().erase(text) > 0) return;
    ComPtr<IUnknown> keep(Identity());
    m_pass.OnDocumentComplete(browser, text);
    m_pageReady = true;
}

HRESULT SnapshotViewer::RunDocumentComplete(IDispatch* browser, const std::wstring& url) {
    HRESULT hr = m_pass.OnDocumentComplete(browser, url);
    m_pageReady = true;
    return hr;
}

// ---- Document host ---------------------------------------------------------------------------

std::wstring SnapshotViewer::IgnoreDivById() {
    return m_settings.IgnoreDivById();
}

LONG SnapshotViewer::ReplaceAttemptsTolerance() {
    return snapvue::ReplaceAttemptsTolerance();
}

LONG SnapshotViewer::FrameUninitializedThreshold() {
    return snapvue::FrameUninitializedThreshold();
}

void SnapshotViewer::ReportLoading() {
    SetLoadingStatus(LOADSTATUS_ONLOADING);
}

void SnapshotViewer::ReportLoadComplete() {
    SetLoadingStatus(LOADSTATUS_LOADINGCOMPLETE);
    SetLoadComplete(true);
}

HRESULT SnapshotViewer::Clear() {
    if (!BeginSingleDocumentLoad()) return S_OK;
    return Navigate(ResourceUrl(kBlankPage));
}

// ---- ILoadingStatus --------------------------------------------------------------------------

HRESULT SnapshotViewer::GetLoadingStatus(LOADSTATUS* newStatus) {
    return m_status.GetLoadingStatus(newStatus);
}

HRESULT SnapshotViewer::SetLoadingStatus(LOADSTATUS newStatus) {
    return m_status.SetLoadingStatus(newStatus);
}

HRESULT SnapshotViewer::GetBrowserBusyState(LONG* BrowserState) {
    return m_status.GetBrowserBusyState(BrowserState);
}

HRESULT SnapshotViewer::GetBrowserHWND(LONG* BrowserState) {
    return m_status.GetBrowserHWND(BrowserState);
}

HRESULT SnapshotViewer::BrowserBusyState(LONG* busy) {
    ComPtr<IWebBrowser2> browser = WebBrowser2();
    if (!browser) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    // Before its first document arrives the browser is no frame tree yet; its own answer holds.
    ComPtr<IDispatch> shown;
    if (FAILED(browser->get_Document(shown.GetAddressOf())) || !shown) {
        VARIANT_BOOL loading = VARIANT_FALSE;
        HRESULT hr = browser->get_Busy(&loading);
        if (FAILED(hr)) return hr;
        // Behaviours the engine is still attaching keep the page loading.
        *busy = loading != VARIANT_FALSE || m_behaviors.InProgress() > 0 ? 1 : 0;
        return S_OK;
    }
    bool treeBusy = false;
    HRESULT hr = m_frameTree.IsFrameTreeBusy(browser.Get(), &treeBusy);
    *busy = treeBusy || m_behaviors.InProgress() > 0 ? 1 : 0;
    return hr;
}

HRESULT SnapshotViewer::BrowserWindow(HWND* window) {
    ComPtr<IOleWindow> browser;
    if (!m_browser) return E_FAIL;
    HRESULT hr =
        m_browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(browser.GetAddressOf()));
    if (FAILED(hr)) return hr;
    return browser->GetWindow(window);
}

// ---- Browser control -------------------------------------------------------------------------

HRESULT SnapshotViewer::Stop() {
    if (!m_browser) return E_NOTIMPL;
    ComPtr<IWebBrowser2> browser = WebBrowser2();
    if (!browser) return E_FAIL;
    return browser->Stop();
}

HRESULT SnapshotViewer::get_AmbientControl(VARIANT* pVal) {
    if (pVal == nullptr) return E_POINTER;
    DWORD flags = m_settings.DownloadControl() & ~static_cast<DWORD>(DLCTL_NO_JAVA);
    if (m_load.frameDownload == 0) flags |= DLCTL_NO_FRAMEDOWNLOAD;
    VariantClear(pVal);
    pVal->vt = VT_I4;
    pVal->lVal = static_cast<LONG>(flags);
    return S_OK;
}

}  // namespace snapvue
