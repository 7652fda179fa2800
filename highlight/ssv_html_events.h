// SSVHtmlEvents: the sink the viewer attaches to each document it shows (the top document and
// every frame). It listens to the document's and its window's HTML events, forwards clicks,
// double clicks, right-button releases, mouse-overs, moves, scrolls, real resizes and
// before-unloads to the viewer's NotifyHtmlEvent, and is the document's UI handler, which keeps
// the browser's own context menu away.
//
// Between Init and ForceUnload the document, its window and the connection points hold the
// sink, and the sink holds the viewer, the browser, the document and the window: ForceUnload
// (or the document going away) ends that. Used on the viewer's thread only.
#pragma once

#include "highlight/ssv_html_events_interface.h"
#include "platform/browser/exdisp.h"
#include "platform/com/dual_interface.h"
#include "platform/com/sink_advice.h"
#include "platform/mshtml/mshtml.h"

namespace snapvue {

class SSVHtmlEvents final : public ComBase<DualInterface<ISSVHtmlEvents>, IDocHostUIHandler> {
public:
    SSVHtmlEvents();

    // ---- ISSVHtmlEvents ----------------------------------------------------------------------
    // pDispBrowser must answer IWebBrowser2 and show an HTML document with a window; the sink
    // subscribes to the document's HTMLDocumentEvents and the window's HTMLWindowEvents, keeps
    // pDisp and installs itself as the document's UI handler. E_FAIL when any step fails; what
    // was done by then is undone, so a failed sink is left unattached. A sink already attached is
    // detached first.
    HRESULT STDMETHODCALLTYPE Init(ISnapshotViewer* pDisp, IDispatch* pDispBrowser) override;
    // The window and document as IUnknown (null before Init); always S_OK, E_POINTER for null.
    HRESULT STDMETHODCALLTYPE GetWindow(IUnknown** ppUnknownHTMLWindow2) override;
    HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** ppUnknownHTMLDocument2) override;
    // Leaves the document's UI-handler slot and both subscriptions, without telling the viewer.
    // S_OK, also when there was nothing to leave.
    HRESULT STDMETHODCALLTYPE ForceUnload() override;
    // The browser given to Init as IUnknown (null before); S_OK, E_POINTER for null.
    HRESULT STDMETHODCALLTYPE GetBrowser(IUnknown** ppUnknownBrowser) override;

    // ---- IDocHostUIHandler -------------------------------------------------------------------
    // S_OK: the browser shows no menu of its own.
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                              IDispatch* pdispReserved) override;
    // Flags DOCHOSTUIFLAG_FLAT_SCROLLBAR; E_POINTER for null.
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* pInfo) override;
    // S_FALSE; every other member E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                                     IOleCommandTarget* pCommandTarget, IOleInPlaceFrame* pFrame,
                                     IOleInPlaceUIWindow* pDoc) override;
    HRESULT STDMETHODCALLTYPE HideUI() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, const GUID*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, OLECHAR*, OLECHAR**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject**) override {
        return E_NOTIMPL;
    }

    // The body size last seen (0 before a body was seen).
    SIZE LastBodySize() const { return m_lastBody; }

protected:
    // The document and window event interfaces are answered by two small objects of the sink.
    HRESULT QueryInterfaceExtra(REFIID riid, void** object) override;

private:
    // IDispatch of one event interface; lives inside the sink and counts on it.
    class EventDispatch final : public IDispatch {
    public:
        EventDispatch(SSVHtmlEvents* owner, bool window) : m_owner(owner), m_window(window) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
        // Every event is answered S_OK; the handled ones go to the owner.
        HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*,
                                         VARIANT*, EXCEPINFO*, UINT*) override;

    private:
        SSVHtmlEvents* m_owner;
        bool m_window;
    };

    ~SSVHtmlEvents() override = default;
    void OnDocumentEvent(DISPID dispid);
    void OnWindowEvent(DISPID dispid);
    void Notify(SSVHtmlEventType type);
    // The body's offset size; false without a document or body.
    bool BodySize(SIZE* size);
    void Detach();

    EventDispatch m_documentEvents{this, false};
    EventDispatch m_windowEvents{this, true};
    ComPtr<ISnapshotViewer> m_viewer;
    ComPtr<IWebBrowser2> m_browser;
    ComPtr<IHTMLDocument2> m_document;
    ComPtr<IHTMLWindow2> m_window;
    SinkAdvice m_documentAdvice;
    SinkAdvice m_windowAdvice;
    bool m_uiHandlerSet = false;
    SIZE m_lastBody{0, 0};
};

}  // namespace snapvue
