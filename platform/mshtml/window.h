// The window of a document (IHTMLWindow2, which is also its frames collection, and
// IConnectionPointContainer for HTMLWindowEvents and HTMLWindowEvents2) and its location
// (IHTMLLocation). The window is part of its document: it counts its references on the
// document, so it lives exactly as long as the document. Parent, frames, name and navigation
// come from the window host (window_host.h); see mshtml.h for the members' behaviour.
#pragma once

#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/variant.h"
#include "platform/mshtml/dispatch_tables.h"
#include "platform/mshtml/window_host.h"

namespace snapvue::html {

class Document;

class HtmlWindow final : public IHTMLWindow2, public IConnectionPointContainer {
public:
    // Throws std::bad_alloc.
    explicit HtmlWindow(Document* document);
    ~HtmlWindow();
    HtmlWindow(const HtmlWindow&) = delete;
    HtmlWindow& operator=(const HtmlWindow&) = delete;

    Document* OwnerDocument() const { return m_document; }
    void SetHost(WindowHost* host) { m_host = host; }
    WindowHost* Host() const { return m_host; }
    // What a window without a host was asked to do, oldest first.
    const std::vector<NavigationRequest>& NavigationRequests() const { return m_requests; }
    // Through the host, or recorded without one (S_OK). E_OUTOFMEMORY.
    HRESULT Navigate(std::wstring_view url, bool replace);
    HRESULT Reload(bool fromServer);

    // window.event while an event fires (null otherwise); returns the previous one.
    ComPtr<IHTMLEventObj> SwapEvent(ComPtr<IHTMLEventObj> event);
    // The point of one of the window event interfaces, or null.
    ConnectionPoint* EventPoint(REFIID eventIid) const { return m_points.Find(eventIid); }

    // IUnknown (references are the document's)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch (IHTMLWindow2's members)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IHTMLFramesCollection2
    HRESULT STDMETHODCALLTYPE item(VARIANT* pvarIndex, VARIANT* pvarResult) override;
    HRESULT STDMETHODCALLTYPE get_length(LONG* p) override;

    // IHTMLWindow2
    HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2** p) override;
    HRESULT STDMETHODCALLTYPE get_name(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_parent(IHTMLWindow2** p) override;
    HRESULT STDMETHODCALLTYPE get_location(IHTMLLocation** p) override;
    HRESULT STDMETHODCALLTYPE get_document(IHTMLDocument2** p) override;
    HRESULT STDMETHODCALLTYPE get_event(IHTMLEventObj** p) override;
    HRESULT STDMETHODCALLTYPE put_onerror(VARIANT v) override;
    HRESULT STDMETHODCALLTYPE get_onerror(VARIANT* p) override;
    HRESULT STDMETHODCALLTYPE scrollTo(LONG x, LONG y) override;

    // IConnectionPointContainer; EnumConnectionPoints is not provided (E_NOTIMPL).
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

private:
    HRESULT FrameWindows(std::vector<ComPtr<IHTMLWindow2>>* frames);

    Document* m_document;
    WindowHost* m_host = nullptr;
    std::vector<NavigationRequest> m_requests;
    Variant m_onerror;
    ComPtr<IHTMLEventObj> m_event;
    ConnectionPointSet m_points;
};

// The location of a window; holds the window (and so its document).
class Location final : public DispatchImpl<IHTMLLocation> {
public:
    explicit Location(HtmlWindow* window)
        : m_window(window), m_hold(static_cast<IHTMLWindow2*>(window)) {}

    HRESULT STDMETHODCALLTYPE get_href(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE replace(BSTR bstr) override;
    HRESULT STDMETHODCALLTYPE reload(VARIANT_BOOL flag) override;

private:
    HtmlWindow* m_window;
    ComPtr<IHTMLWindow2> m_hold;  // keeps the window (its document) alive
};

}  // namespace snapvue::html
