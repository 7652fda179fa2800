/*
 * Implements ViewerContainer, which holds the viewer only as IUnknown and queries the interface
 * each call needs through ViewerAs. A run goes Create, Site, optionally ApplySettings, Advise, one
 * of the load calls, WaitForLoad, then the collect, picture-wait and screenshot calls, and finally
 * Teardown. The container and its UserEventsSink share the manual-reset event m_loadComplete; the
 * container owns and closes it. Both waits slice their time-out into kStatusPollMs pieces against
 * a GetTickCount64 deadline and run the thread's messages in between with PumpMessagesFor, since
 * the viewer's events and the browser's work only arrive while messages are dispatched.
 */
#include "tools/snapvue/viewer_container.h"

#include <algorithm>
#include <new>

#include "platform/browser/browser_painter.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/message_queue.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "tools/snapvue/container_site.h"
#include "tools/snapvue/document_dump.h"
#include "tools/snapvue/layout_dump.h"
#include "tools/snapvue/settings_provider.h"

namespace snapvue::tool {

namespace {

// Signalled: the event was set; Idle: the slice ran out or the queue was emptied; Quit: WM_QUIT
// was seen; Failed: the wait itself failed and GetLastError holds why.
enum class PumpResult { Signalled, Idle, Quit, Failed };

// The container's own message loop for one wait slice: runs every queued message (the viewer's
// events and the browser's work arrive as messages) until the event is set or the slice ends.
// WM_QUIT stays posted for the caller's own loop. A null event waits for messages only.
PumpResult PumpMessagesFor(HANDLE event, DWORD sliceMs) {
    // With no event the wait has no handles and returns only on messages or the time-out.
    const DWORD count = event != nullptr ? 1 : 0;
    // MWMO_INPUTAVAILABLE makes the wait return even for messages already in the queue that an
    // earlier peek saw but left there.
    DWORD result = MsgWaitForMultipleObjectsEx(count, event != nullptr ? &event : nullptr, sliceMs,
                                               QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The handle is checked first, so a set event wins over pending messages.
    if (count > 0 && result == WAIT_OBJECT_0) return PumpResult::Signalled;
    if (result == WAIT_TIMEOUT) return PumpResult::Idle;
    // WAIT_OBJECT_0 + count is the index that means messages arrived; any other result, such as
    // WAIT_FAILED, is a failure.
    if (result != WAIT_OBJECT_0 + count) return PumpResult::Failed;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Posted again so the caller's own message loop still sees the quit and its exit code.
            PostQuitMessage(static_cast<int>(message.wParam));
            return PumpResult::Quit;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return PumpResult::Idle;
}

}  // namespace

template <class I>
ComPtr<I> ViewerContainer::ViewerAs() const {
    // A failed QueryInterface leaves the pointer null, so callers test the result instead of an
    // HRESULT.
    ComPtr<I> viewer;
    if (m_viewer) {
        m_viewer->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(viewer.GetAddressOf()));
    }
    return viewer;
}

ViewerContainer::ViewerContainer(OutputWriter* writer)
    : m_writer(writer), m_loadComplete(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ViewerContainer::~ViewerContainer() {
    // Teardown detaches the sink first, so the viewer cannot signal through the handle after it is
    // closed here.
    Teardown();
    if (m_loadComplete != nullptr) CloseHandle(m_loadComplete);
}

HRESULT ViewerContainer::Create(const wchar_t* progId) {
    // A second Create would overwrite the viewer still held.
    if (m_viewer) return E_UNEXPECTED;
    return CreateInstanceByProgId(progId, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(m_viewer.GetAddressOf()));
}

HRESULT ViewerContainer::Site(int width, int height) {
    if (!m_viewer || m_sited) return E_UNEXPECTED;
    HRESULT hr = m_viewer->QueryInterface(IID_IOleObject,
                                          reinterpret_cast<void**>(m_oleObject.GetAddressOf()));
    // Any QueryInterface failure is reported as E_NOINTERFACE; m_oleObject may be kept even if a
    // later step fails, and Teardown then closes it.
    if (FAILED(hr)) return E_NOINTERFACE;
    if (!m_window.Create(width, height)) return E_FAIL;
    try {
        m_site = MakeComObject<ContainerSite>(m_window.Handle());
        if (!m_site) return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = m_oleObject->SetClientSite(m_site.Get());
    if (FAILED(hr)) return hr;
    // Set as soon as SetClientSite succeeds, so Teardown clears the site even when DoVerb below
    // fails.
    m_sited = true;
    RECT rect = m_window.ClientRect();
    hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_window.Handle(),
                             &rect);
    if (FAILED(hr)) return hr;
    // Without the status interface the load still works; there is just no progress to show.
    m_viewer->QueryInterface(IID_ILoadingStatus, reinterpret_cast<void**>(m_status.GetAddressOf()));
    return S_OK;
}

HRESULT ViewerContainer::ApplySettings(
    const std::vector<std::pair<std::wstring, std::wstring>>& settings) {
    if (!m_viewer) return E_UNEXPECTED;
    // With no settings the viewer is never given a provider.
    if (settings.empty()) return S_OK;
    ComPtr<ISnapshotViewer3> viewer = ViewerAs<ISnapshotViewer3>();
    if (!viewer) return E_NOINTERFACE;
    try {
        ComPtr<SettingsProvider> provider = MakeComObject<SettingsProvider>();
        if (!provider) return E_OUTOFMEMORY;
        for (const auto& [name, value] : settings) provider->Define(name, value);
        // The provider's ISettingsProvider part serves as its IDispatch, so the viewer calls it
        // late bound.
        ComPtr<IDispatch> dispatch(static_cast<ISettingsProvider*>(provider.Get()));
        Variant source(dispatch.Get());
        // The root is empty because the provider ignores it and serves a single set of settings.
        Bstr root(L"");
        HRESULT hr = viewer->SetSettingsRegRoot(source, root.Get());
        if (FAILED(hr)) return hr;
        // The provider is only kept after the viewer accepted it; on failure it is released when
        // the local pointers go out of scope.
        m_provider = std::move(dispatch);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerContainer::Advise() {
    if (!m_viewer || m_sink) return E_UNEXPECTED;
    ComPtr<ISnapshotViewer> viewer = ViewerAs<ISnapshotViewer>();
    if (!viewer) return E_NOINTERFACE;
    ComPtr<UserEventsSink> sink;
    try {
        sink = MakeComObject<UserEventsSink>(m_writer, m_loadComplete);
        if (!sink) return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = viewer->Advise(sink.Get());
    if (FAILED(hr)) {
        // The viewer may still hold the sink after a failed Advise; detaching keeps it from
        // writing or signalling. m_sink stays empty, so Advise can be tried again.
        sink->Detach();
        return hr;
    }
    m_sink = std::move(sink);
    return S_OK;
}

HRESULT ViewerContainer::LoadFromInf(const std::wstring& section, const std::wstring& infFile,
                                     const std::wstring& path) {
    if (!m_viewer) return E_UNEXPECTED;
    ComPtr<ISnapshotViewer> viewer = ViewerAs<ISnapshotViewer>();
    if (!viewer) return E_NOINTERFACE;
    try {
        Bstr sectionText(section), fileText(infFile), pathText(path);
        return viewer->LoadFromInf(sectionText.Get(), fileText.Get(), pathText.Get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerContainer::LoadFromXml(IDispatch* document) {
    if (!m_viewer) return E_UNEXPECTED;
    ComPtr<ISnapshotViewer7> viewer = ViewerAs<ISnapshotViewer7>();
    if (!viewer) return E_NOINTERFACE;
    return viewer->LoadFromXml(document);
}

HRESULT ViewerContainer::LoadFile(const std::wstring& file, const std::wstring& url) {
    if (!m_viewer) return E_UNEXPECTED;
    ComPtr<ISnapshotViewer> viewer = ViewerAs<ISnapshotViewer>();
    if (!viewer) return E_NOINTERFACE;
    try {
        // One row of (name, value): dimension 1 the rows, dimension 2 the two positions.
        SAFEARRAYBOUND bounds[2] = {{1, 0}, {2, 0}};
        // One row by two positions; the name goes at {0, 0} and the value at {0, 1}, the layout
        // EventPropertiesFromVariant reads.
        SafeArrayPtr rows(SafeArrayCreate(VT_VARIANT, 2, bounds));
        if (!rows) return E_OUTOFMEMORY;
        Variant name(L"url");
        Variant value{std::wstring_view(url)};
        LONG nameAt[2] = {0, 0};
        LONG valueAt[2] = {0, 1};
        HRESULT hr = SafeArrayPutElement(rows.Get(), nameAt, &name);
        if (SUCCEEDED(hr)) hr = SafeArrayPutElement(rows.Get(), valueAt, &value);
        if (FAILED(hr)) return hr;
        Variant properties = Variant::FromSafeArray(rows.Detach());
        Variant fileName{std::wstring_view(file)};
        return viewer->Load(fileName, properties);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void ViewerContainer::PollStatus() {
    if (!m_status) return;
    // Only written when GetLoadingStatus succeeds; m_lastStatus starts at -1, so the first status
    // read is written unless it equals -1.
    LOADSTATUS status = LOADSTATUS_ONLOADING;
    if (FAILED(m_status->GetLoadingStatus(&status))) return;
    if (status == m_lastStatus) return;
    m_lastStatus = status;
    m_writer->Status(status);
}

HRESULT ViewerContainer::WaitForLoad(DWORD timeoutMs) {
    if (!m_sink || m_loadComplete == nullptr) return E_UNEXPECTED;
    // With timeoutMs 500 and kStatusPollMs 200 the slices are 200, 200 and 100 ms before the
    // deadline check returns ERROR_TIMEOUT.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Polled before the completion test, so the status is written once more after
        // OnLoadComplete before returning.
        PollStatus();
        // The count, not the event, ends the wait; the manual-reset event stays set and only makes
        // each later slice return at once.
        if (m_sink->LoadCompletes() > 0) return S_OK;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(kStatusPollMs, deadline - now));
        PumpResult result = PumpMessagesFor(m_loadComplete, slice);
        if (result == PumpResult::Failed) {
            // GetLastError is still that of the failed wait, because PumpMessagesFor calls nothing
            // after it on that path.
            return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
        }
        if (result == PumpResult::Quit) return E_ABORT;
    }
}

HRESULT ViewerContainer::CollectDocuments(std::vector<DumpedDocument>* out) {
    if (!m_viewer) return E_UNEXPECTED;
    return CollectViewerDocuments(m_viewer.Get(), out);
}

HRESULT ViewerContainer::CollectLayouts(std::vector<DumpedLayoutDocument>* out) {
    if (out == nullptr) return E_POINTER;
    if (!m_viewer) return E_UNEXPECTED;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = ViewerBrowser(m_viewer.Get(), &browser);
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLDocument2> top;
    hr = BrowserDocument(browser.Get(), &top);
    if (FAILED(hr)) return hr;
    std::vector<FramedDocument> documents;
    hr = CollectFramedDocuments(top.Get(), &documents);
    if (FAILED(hr)) return hr;
    for (const FramedDocument& each : documents) {
        DumpedLayoutDocument layout;
        layout.frame = each.frame;
        hr = CollectLayout(each.document.Get(), &layout);
        if (FAILED(hr)) {
            // A failure is only returned while nothing has been added to out, which for an out
            // that starts empty is the top document; failing frames after it are skipped.
            if (out->empty()) return hr;  // the top document must answer
            continue;
        }
        out->push_back(std::move(layout));
    }
    return S_OK;
}

HRESULT ViewerContainer::WaitForPictures(DWORD timeoutMs) {
    if (!m_viewer) return E_UNEXPECTED;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = ViewerBrowser(m_viewer.Get(), &browser);
    if (FAILED(hr)) return hr;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        ULONG outstanding = 0;
        hr = CountOutstandingPictures(browser.Get(), &outstanding);
        if (FAILED(hr)) return hr;
        if (outstanding == 0) return S_OK;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(kStatusPollMs, deadline - now));
        // No event here: only messages or the end of the slice end each wait, and the picture
        // count is asked again after it.
        PumpResult result = PumpMessagesFor(nullptr, slice);
        if (result == PumpResult::Failed) {
            return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
        }
        if (result == PumpResult::Quit) return E_ABORT;
    }
}

HRESULT ViewerContainer::Screenshot(const std::wstring& file) {
    if (!m_viewer || m_window.Handle() == nullptr) return E_UNEXPECTED;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = ViewerBrowser(m_viewer.Get(), &browser);
    if (FAILED(hr)) return hr;
    RECT client = m_window.ClientRect();
    // The picture size is the client area's width and height as Site created it, for example 1024
    // by 768.
    return SaveBrowserPicture(browser.Get(), m_window.Handle(), client.right - client.left,
                              client.bottom - client.top, file.c_str());
}

void ViewerContainer::Teardown() {
    // Detached first so events the viewer raises while closing are neither written nor signalled.
    if (m_sink) m_sink->Detach();
    if (m_oleObject) {
        // SetClientSite(null) only undoes a successful SetClientSite.
        if (m_sited) m_oleObject->SetClientSite(nullptr);
        m_oleObject->Close(OLECLOSE_NOSAVE);
    }
    // Clearing the flag and resetting every pointer makes a second Teardown do nothing but call
    // Destroy on the window again.
    m_sited = false;
    m_status.Reset();
    m_oleObject.Reset();
    m_viewer.Reset();
    m_sink.Reset();
    m_provider.Reset();
    m_site.Reset();
    // The window goes last, after the viewer it hosted has been closed and released.
    m_window.Destroy();
}

}  // namespace snapvue::tool
