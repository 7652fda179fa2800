/*
 * Connects one sink to the document a browser shows and relays that document's events to the
 * viewer. Init subscribes two dispatch objects that live inside the sink, one to the document's
 * events and one to its window's events, and then installs the sink as the document's UI handler.
 * Invoke sends each event to OnDocumentEvent or OnWindowEvent, which turn the handled ones into
 * Notify calls on the kept viewer. ForceUnload removes the handler and both subscriptions, and
 * Detach also drops the kept references. A resize is passed on only when the body's offset size
 * differs from the last size seen.
 */
#include "highlight/ssv_html_events.h"

#include "platform/com/query_as.h"
#include "platform/mshtml/events.h"

namespace snapvue {
namespace {

// The caller gets a reference of its own, detached from the temporary that QueryAs returns.
HRESULT CopyOut(IUnknown* object, IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    *out = QueryAs<IUnknown>(object).Detach();
    return S_OK;
}

}  // namespace

SSVHtmlEvents::SSVHtmlEvents() = default;

// AddRef on an embedded dispatch counts on the sink itself, because EventDispatch passes its
// reference counting to its owner.
HRESULT SSVHtmlEvents::QueryInterfaceExtra(REFIID riid, void** object) {
    EventDispatch* events = nullptr;
    if (IsEqualIID(riid, DIID_HTMLDocumentEvents)) events = &m_documentEvents;
    if (IsEqualIID(riid, DIID_HTMLWindowEvents)) events = &m_windowEvents;
    if (events == nullptr) return E_NOINTERFACE;
    events->AddRef();
    *object = static_cast<IDispatch*>(events);
    return S_OK;
}

// ---- ISSVHtmlEvents ----------------------------------------------------------------------------

HRESULT SSVHtmlEvents::Init(ISnapshotViewer* pDisp, IDispatch* pDispBrowser) {
    // Detach and the steps below can release the references that the document and the connection
    // points hold, so this local reference keeps the sink alive until Init returns.
    ComPtr<IUnknown> keep(Identity());
    Detach();
    ComPtr<IWebBrowser2> browser = QueryAs<IWebBrowser2>(pDispBrowser);
    ComPtr<IDispatch> shown;
    if (!browser || FAILED(browser->get_Document(shown.GetAddressOf())) || !shown) return E_FAIL;
    ComPtr<IHTMLDocument2> document = QueryAs<IHTMLDocument2>(shown.Get());
    ComPtr<IHTMLWindow2> window;
    if (!document || FAILED(document->get_parentWindow(window.GetAddressOf())) || !window)
        return E_FAIL;

    // The document subscription comes first. If the window subscription then fails, the document
    // subscription is removed, so neither one is left behind.
    if (FAILED(m_documentAdvice.Advise(document.Get(), DIID_HTMLDocumentEvents,
                                       static_cast<IDispatch*>(&m_documentEvents))))
        return E_FAIL;
    if (FAILED(m_windowAdvice.Advise(window.Get(), DIID_HTMLWindowEvents,
                                     static_cast<IDispatch*>(&m_windowEvents)))) {
        m_documentAdvice.Unadvise(static_cast<IDispatch*>(&m_documentEvents));
        return E_FAIL;
    }
    // The viewer is kept only after both subscriptions succeed. Notify returns at once without a
    // viewer, so events that arrive before this point are dropped.
    m_viewer = pDisp;
    m_browser = browser;
    m_document = document;
    m_window = window;

    ComPtr<ICustomDoc> custom = QueryAs<ICustomDoc>(document.Get());
    if (!custom || FAILED(custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this)))) {
        // A sink the viewer does not keep must not go on reporting.
        Detach();
        return E_FAIL;
    }
    // ForceUnload clears the UI handler only when this flag is set, so a sink whose SetUIHandler
    // failed never clears a handler it did not install.
    m_uiHandlerSet = true;
    SIZE body{0, 0};
    // Seeding the size means a first resize that leaves the body at its current size is not
    // reported.
    if (BodySize(&body)) m_lastBody = body;
    return S_OK;
}

HRESULT SSVHtmlEvents::GetWindow(IUnknown** ppUnknownHTMLWindow2) {
    return CopyOut(m_window.Get(), ppUnknownHTMLWindow2);
}

HRESULT SSVHtmlEvents::GetDocument(IUnknown** ppUnknownHTMLDocument2) {
    return CopyOut(m_document.Get(), ppUnknownHTMLDocument2);
}

HRESULT SSVHtmlEvents::GetBrowser(IUnknown** ppUnknownBrowser) {
    return CopyOut(m_browser.Get(), ppUnknownBrowser);
}

HRESULT SSVHtmlEvents::ForceUnload() {
    // Clearing the handler and unadvising can drop the last outside references to the sink.
    ComPtr<IUnknown> keep(Identity());
    if (m_uiHandlerSet && m_document) {
        if (ComPtr<ICustomDoc> custom = QueryAs<ICustomDoc>(m_document.Get()))
            custom->SetUIHandler(nullptr);
    }
    m_uiHandlerSet = false;
    m_documentAdvice.Unadvise(static_cast<IDispatch*>(&m_documentEvents));
    m_windowAdvice.Unadvise(static_cast<IDispatch*>(&m_windowEvents));
    return S_OK;
}

// Everything Init set up, and what it kept.
void SSVHtmlEvents::Detach() {
    // ForceUnload runs before the document is reset, because it needs the document to reach
    // ICustomDoc.
    ForceUnload();
    m_viewer.Reset();
    m_browser.Reset();
    m_document.Reset();
    m_window.Reset();
    m_lastBody = SIZE{0, 0};
}

// ---- Events ------------------------------------------------------------------------------------

void SSVHtmlEvents::Notify(SSVHtmlEventType type) {
    // The viewer's callback may detach or re-initialise this sink. The sink and the pointers
    // passed to the viewer are therefore held in locals, so they stay valid while the members
    // change.
    if (!m_viewer) return;
    ComPtr<IUnknown> keep(Identity());
    ComPtr<ISnapshotViewer> viewer = m_viewer;
    ComPtr<IHTMLWindow2> window = m_window;
    ComPtr<IHTMLDocument2> document = m_document;
    viewer->NotifyHtmlEvent(type, window.Get(), document.Get());
}

void SSVHtmlEvents::OnDocumentEvent(DISPID dispid) {
    switch (dispid) {
        case DISPID_HTMLDOCUMENTEVENTS_ONCLICK:
            Notify(SSVHtmlEventsLeftClick);
            break;
        case DISPID_HTMLDOCUMENTEVENTS_ONDBLCLICK:
            Notify(SSVHtmlEventsDblClick);
            break;
        // Only a right-button release is reported: in MSHTML, button value 2 is the right button.
        // Other buttons, or an event object that cannot be read, report nothing.
        case DISPID_HTMLDOCUMENTEVENTS_ONMOUSEUP: {
            ComPtr<IHTMLEventObj> event;
            LONG button = 0;
            if (m_window && SUCCEEDED(m_window->get_event(event.GetAddressOf())) && event &&
                SUCCEEDED(event->get_button(&button)) && button == 2) {
                Notify(SSVHtmlEventsRightClick);
            }
            break;
        }
        case DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOVER:
            Notify(SSVHtmlEventsMouseOver);
            break;
        case DISPID_HTMLDOCUMENTEVENTS_ONMOUSEMOVE:
            Notify(SSVHtmlEventsMouseMove);
            break;
        case DISPID_HTMLDOCUMENTEVENTS_ONBEFOREUPDATE:
            Notify(SSVHtmlEventsBeforeUnload);
            break;
        default:
            break;
    }
}

void SSVHtmlEvents::OnWindowEvent(DISPID dispid) {
    switch (dispid) {
        // With a last size of 800x600, a resize that reads 800x600 again is dropped. One that
        // reads 1024x600 is stored and notified. A failed read is dropped without changing the
        // stored size.
        case DISPID_HTMLWINDOWEVENTS_ONRESIZE: {
            SIZE body{0, 0};
            if (!BodySize(&body) || (body.cx == m_lastBody.cx && body.cy == m_lastBody.cy)) break;
            m_lastBody = body;
            Notify(SSVHtmlEventsResize);
            break;
        }
        case DISPID_HTMLWINDOWEVENTS_ONSCROLL:
            Notify(SSVHtmlEventsScroll);
            break;
        case DISPID_HTMLWINDOWEVENTS_ONBEFOREUNLOAD:
            Notify(SSVHtmlEventsBeforeUnload);
            break;
        default:
            break;
    }
}

// *size is left unchanged whenever this returns false.
bool SSVHtmlEvents::BodySize(SIZE* size) {
    ComPtr<IHTMLElement> body;
    if (!m_document || FAILED(m_document->get_body(body.GetAddressOf())) || !body) return false;
    LONG width = 0;
    LONG height = 0;
    if (FAILED(body->get_offsetWidth(&width)) || FAILED(body->get_offsetHeight(&height)))
        return false;
    *size = SIZE{width, height};
    return true;
}

// ---- IDocHostUIHandler -------------------------------------------------------------------------

HRESULT SSVHtmlEvents::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
    return S_OK;
}

HRESULT SSVHtmlEvents::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    // The flags are overwritten, not combined, so any flags the browser put in pInfo are dropped.
    pInfo->dwFlags = DOCHOSTUIFLAG_FLAT_SCROLLBAR;
    return S_OK;
}

HRESULT SSVHtmlEvents::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                              IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
    // S_FALSE tells MSHTML that the host showed no UI of its own, so the browser shows its own.
    return S_FALSE;
}

// ---- The event interfaces ----------------------------------------------------------------------

HRESULT SSVHtmlEvents::EventDispatch::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Each dispatch answers IDispatch and only its own event IID. Other IIDs go to the owner, so
    // both dispatch objects share the sink's identity.
    const IID& own = m_window ? DIID_HTMLWindowEvents : DIID_HTMLDocumentEvents;
    if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, own)) {
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    return m_owner->QueryInterface(riid, object);
}

// No type information is offered, so callers must invoke by DISPID, as connection points do.
HRESULT SSVHtmlEvents::EventDispatch::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT SSVHtmlEvents::EventDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT SSVHtmlEvents::EventDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT SSVHtmlEvents::EventDispatch::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*,
                                             VARIANT*, EXCEPINFO*, UINT*) {
    // The event arguments are ignored. A handler that needs event details reads them from the
    // window's current event object.
    if (m_window) {
        m_owner->OnWindowEvent(dispIdMember);
    } else {
        m_owner->OnDocumentEvent(dispIdMember);
    }
    return S_OK;
}

}  // namespace snapvue
