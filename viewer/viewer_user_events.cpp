// The viewer's user events: the container's callback, the HTML event sinks of the shown
// documents, turning their notifications into user events with a property bag, and the mouse
// hook.

#include "platform/com/bstr.h"
#include "platform/com/query_as.h"
#include "viewer/mouse_hook.h"
#include "viewer/snapshot_viewer.h"
#include "viewer/user_event_bag.h"

namespace snapvue {
namespace {

// Calls the given IHTMLEventObj getter through its member pointer and returns fallback whenever
// the call fails, even if the getter wrote into value first; e.g. a failing get_screenX yields -1.
LONG ReadOr(HRESULT (STDMETHODCALLTYPE IHTMLEventObj::*read)(LONG*), IHTMLEventObj* event,
            LONG fallback) {
    LONG value = fallback;
    if (FAILED((event->*read)(&value))) return fallback;
    return value;
}

}  // namespace

// A second Advise with the same object, compared by COM identity, returns S_FALSE and keeps the
// current sink; null clears it, and any other object replaces it.
HRESULT SnapshotViewer::Advise(ISSVUserEvents* lpUserEvents) {
    if (lpUserEvents != nullptr && m_userEvents && IsSameObject(lpUserEvents, m_userEvents.Get())) {
        return S_FALSE;
    }
    m_userEvents = lpUserEvents;
    return S_OK;
}

HRESULT SnapshotViewer::FireUserEvent(LONG eventType, SSVObjTypes objectType, VARIANT* bag) {
    if (!m_userEvents) return S_FALSE;
    // A local reference and the viewer's own identity stay held across the callback, so a sink
    // that re-advises or releases the viewer mid-call does not free either.
    ComPtr<ISSVUserEvents> events = m_userEvents;
    ComPtr<IUnknown> keep(Identity());
    VARIANT empty;
    VariantInit(&empty);
    // A null bag reaches the sink as an empty VARIANT.
    const VARIANT& props = bag != nullptr ? *bag : empty;
    LONG cancel = 0;
    // Only the four mouse events are forwarded, each returning S_OK; the cancel value the sink
    // writes is not read here.
    switch (eventType) {
        case SSVHtmlEventsRightClick:
            events->OnRightClick(objectType, props, &cancel);
            return S_OK;
        case SSVHtmlEventsLeftClick:
            events->OnLeftClick(objectType, props, &cancel);
            return S_OK;
        case SSVHtmlEventsDblClick:
            events->OnDblClick(objectType, props, &cancel);
            return S_OK;
        case SSVHtmlEventsMouseOver:
            events->OnMouseOver(objectType, props, &cancel);
            return S_OK;
        default:
            return E_FAIL;
    }
}

// Unload drops the sinks watching the window in pDisp1, resize and scroll redraw the highlight
// bars, and load completion hands the sink the current description path. The four mouse events
// fall through to be described and fired; other types give E_INVALIDARG.
HRESULT SnapshotViewer::NotifyHtmlEvent(SSVHtmlEventType HtmlEventType, IDispatch* pDisp1,
                                        IDispatch* pDisp2) {
    switch (HtmlEventType) {
        case SSVHtmlEventsUnload:
            return m_sinks.RemoveByWindow(pDisp1);
        case SSVHtmlEventsBeforeUnload:
        case SSVHtmlEventsMouseMove:
            return S_OK;
        case SSVHtmlEventsResize:
        case SSVHtmlEventsScroll:
            // The bars are placed in document coordinates: draw them again where they belong.
            if (m_painter) m_painter->RedrawHighlights();
            return S_OK;
        case SSVHtmlEventsLoadComplete: {
            if (!m_userEvents) return S_OK;
            ComPtr<ISSVUserEvents> events = m_userEvents;
            Bstr file(m_load.descriptionPath);
            events->OnLoadComplete(file.Get());
            return S_OK;
        }
        case SSVHtmlEventsRightClick:
        case SSVHtmlEventsLeftClick:
        case SSVHtmlEventsDblClick:
        case SSVHtmlEventsMouseOver:
            break;
        default:
            return E_INVALIDARG;
    }
    // Without an advised sink there is nobody to tell, so the event is not described at all.
    if (!m_userEvents) return S_OK;
    ComPtr<IUnknown> keep(Identity());
    Variant bag;
    bool onOverlay = false;
    if (FAILED(DescribeEvent(HtmlEventType, pDisp1, pDisp2, bag.Out(), &onOverlay))) return E_FAIL;
    // Clicks on the painter's own overlay elements are swallowed.
    if (onOverlay) return S_OK;
    FireUserEvent(HtmlEventType, SSVUnknownObj, &bag);
    return S_OK;
}

// Builds the property bag from the window's current event: frame name and index, browser window,
// source index and screen position. E_FAIL if the window, its event, the source element or its
// index or id cannot be read.
HRESULT SnapshotViewer::DescribeEvent(SSVHtmlEventType type, IDispatch* window, IDispatch* document,
                                      VARIANT* bag, bool* onOverlay) {
    ComPtr<IHTMLWindow2> frameWindow = QueryAs<IHTMLWindow2>(window);
    ComPtr<IHTMLEventObj> event;
    if (!frameWindow || FAILED(frameWindow->get_event(event.GetAddressOf())) || !event)
        return E_FAIL;
    std::wstring frameName;
    LONG frameIndex = -1;
    FrameNameAndIndex(frameWindow.Get(), &frameName, &frameIndex);
    ComPtr<IHTMLElement> source;
    if (FAILED(event->get_srcElement(source.GetAddressOf())) || !source) return E_FAIL;
    LONG sourceIndex = -1;
    Bstr id;
    if (FAILED(source->get_sourceIndex(&sourceIndex)) || FAILED(source->get_id(id.Out())))
        return E_FAIL;
    // Mouse-over is exempt, so hovering an overlay element is still reported.
    if (type != SSVHtmlEventsMouseOver && m_painter && m_painter->IsOverlayElement(id.View())) {
        *onOverlay = true;
        return S_OK;
    }

    // The window of the browser showing the document: the document's own answer where it gives
    // one, else the browser the locator finds for it.
    HWND frameHwnd = nullptr;
    ComPtr<IOleWindow> oleWindow = QueryAs<IOleWindow>(document);
    if (!oleWindow || FAILED(oleWindow->GetWindow(&frameHwnd))) frameHwnd = nullptr;
    ComPtr<IHTMLDocument2> frameDocument = QueryAs<IHTMLDocument2>(document);
    if (frameHwnd == nullptr && m_locator && frameDocument)
        frameHwnd = m_locator->BrowserWindowOf(frameDocument.Get());

    try {
        EventBagRows rows;
        // Frame rows are added only when FrameNameAndIndex found an index; otherwise the bag lacks
        // them.
        if (frameIndex != -1) {
            rows.emplace_back(L"FrameSetName", Variant(std::wstring_view(frameName)));
            rows.emplace_back(L"FrameSetIndex", Variant(frameIndex));
        }
        // The window handle is carried as a 32-bit LONG.
        rows.emplace_back(L"FrameSetHwnd", Variant(static_cast<LONG>(HandleToLong(frameHwnd))));
        rows.emplace_back(L"SourceIndex", Variant(sourceIndex));
        // An unreadable screen position is reported as -1 rather than failing the event.
        rows.emplace_back(L"AbsX", Variant(ReadOr(&IHTMLEventObj::get_screenX, event.Get(), -1)));
        rows.emplace_back(L"AbsY", Variant(ReadOr(&IHTMLEventObj::get_screenY, event.Get(), -1)));
        return MakeEventBag(rows, bag);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

// ---- Sinks -------------------------------------------------------------------------------------

HRESULT SnapshotViewer::AttachSinks(IDispatch* browser) {
    ComPtr<IWebBrowser2> top = WebBrowser2();
    // Sinks need both the top browser and the document's browser; without either nothing is
    // attached.
    if (!top || browser == nullptr) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    return m_sinks.Attach(browser, top.Get(), static_cast<ISnapshotViewer7*>(this));
}

// ---- Mouse hook --------------------------------------------------------------------------------

void SnapshotViewer::InstallMouseHook() {
    // The mode moves from requested to installed to removed, so the hook is registered at most
    // once and never again after RemoveMouseHook, however many navigations call this.
    if (m_settings.MouseHookMode() != kMouseHookRequested) return;
    HWND window = nullptr;
    if (FAILED(BrowserWindow(&window)) || window == nullptr) return;
    // On failure the mode stays requested, so the next navigation tries again.
    if (SUCCEEDED(RegisterMouseHookWindow(window, static_cast<ISSVUserEventFirer*>(this)))) {
        m_mouseHookWindow = window;
        m_settings.SetMouseHookMode(kMouseHookInstalled);
    }
}

void SnapshotViewer::RemoveMouseHook() {
    // Only an installed hook is unregistered; the saved window is the one it was registered for.
    if (m_settings.MouseHookMode() != kMouseHookInstalled) return;
    UnregisterMouseHookWindow(m_mouseHookWindow);
    m_mouseHookWindow = nullptr;
    m_settings.SetMouseHookMode(kMouseHookRemoved);
}

}  // namespace snapvue
