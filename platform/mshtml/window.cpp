/*
 * Implements the window and location objects. The window answers IHTMLWindow2 and its frames
 * collection by asking the WindowHost when one is set; without one it acts as a top window with no
 * frames and no name, and records navigation requests in m_requests. Reference counting goes to
 * the owning Document, so QueryInterface and get_frames hand out this same object, and a Location
 * keeps the document alive through the window it holds. Script sees events through m_event, which
 * SwapEvent exchanges, and through the connection point set built in the constructor.
 */
#include "platform/mshtml/window.h"

#include <new>

#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/events.h"

namespace snapvue::html {
namespace {

// Copies text into a new BSTR of its exact length, so embedded NULs survive; if allocation fails,
// *p is null and E_OUTOFMEMORY is returned.
HRESULT ReturnText(std::wstring_view text, BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *p != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// m_points is given the container interface and exactly the two listed event IIDs;
// FindConnectionPoint delegates to it.
HtmlWindow::HtmlWindow(Document* document)
    : m_document(document),
      m_points(static_cast<IConnectionPointContainer*>(this),
               {DIID_HTMLWindowEvents, DIID_HTMLWindowEvents2}) {}

HtmlWindow::~HtmlWindow() = default;

// With a host the request goes straight to it and nothing is recorded; without one it is appended,
// so NavigationRequests lists it after the earlier ones.
HRESULT HtmlWindow::Navigate(std::wstring_view url, bool replace) {
    if (m_host != nullptr) return m_host->Navigate(url, replace);
    try {
        // Copying the URL and growing the vector can throw bad_alloc, which becomes E_OUTOFMEMORY
        // because no exception may leave a COM method.
        m_requests.push_back(
            {replace ? NavigationRequest::Kind::Replace : NavigationRequest::Kind::Navigate,
             std::wstring(url), false});
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HtmlWindow::Reload(bool fromServer) {
    if (m_host != nullptr) return m_host->Reload(fromServer);
    try {
        // A reload records an empty URL; only fromServer carries meaning for this kind.
        m_requests.push_back({NavigationRequest::Kind::Reload, {}, fromServer});
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// After the swap the parameter holds the previous event, so the caller gets back what was there
// and can restore it by passing it in again.
ComPtr<IHTMLEventObj> HtmlWindow::SwapEvent(ComPtr<IHTMLEventObj> event) {
    std::swap(m_event, event);
    return event;
}

// IUnknown, IDispatch, IHTMLFramesCollection2 and IHTMLWindow2 all map to the same IHTMLWindow2
// base, so the window doubles as its own frames collection.
HRESULT HtmlWindow::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IHTMLFramesCollection2) || IsEqualIID(riid, IID_IHTMLWindow2)) {
        *object = static_cast<IHTMLWindow2*>(this);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *object = static_cast<IConnectionPointContainer*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The reference is counted on the document, so any interface obtained here keeps the whole
    // document alive.
    AddRef();
    return S_OK;
}

// The window keeps no count of its own; its lifetime is the document's.
ULONG HtmlWindow::AddRef() {
    return m_document->AddRef();
}

ULONG HtmlWindow::Release() {
    return m_document->Release();
}

HRESULT HtmlWindow::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT HtmlWindow::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT HtmlWindow::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                  DISPID* rgDispId) {
    // Names resolve against the IHTMLWindow2 table; the LCID is ignored.
    return DispatchGetIDsOfNames(kHtmlWindow2Info, riid, rgszNames, cNames, rgDispId);
}

HRESULT HtmlWindow::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) {
    // The IHTMLWindow2 base is the dispatch target, so invoked members reach this class's
    // overrides through that vtable.
    IDispatch* self = static_cast<IHTMLWindow2*>(this);
    return DispatchInvoke(kHtmlWindow2Info, self, dispIdMember, riid, wFlags, pDispParams,
                          pVarResult, pExcepInfo, puArgErr);
}

// Without a host there are no frames: the vector stays empty and S_OK is returned.
HRESULT HtmlWindow::FrameWindows(std::vector<ComPtr<IHTMLWindow2>>* frames) {
    if (m_host == nullptr) return S_OK;
    return m_host->GetFrameWindows(frames);
}

// A BSTR index selects the first frame whose name equals it; any other index is converted to VT_I4
// and used as a zero-based position. With three frames, index 2 gives the third, while 3 or -1
// gives E_INVALIDARG.
HRESULT HtmlWindow::item(VARIANT* pvarIndex, VARIANT* pvarResult) {
    if (pvarIndex == nullptr || pvarResult == nullptr) return E_POINTER;
    VariantInit(pvarResult);
    try {
        std::vector<ComPtr<IHTMLWindow2>> frames;
        HRESULT hr = FrameWindows(&frames);
        if (FAILED(hr)) return hr;
        Variant index;
        // VariantCopyInd dereferences a VT_BYREF index, so both branches see the value itself.
        if (FAILED(VariantCopyInd(&index, pvarIndex))) return E_INVALIDARG;
        IHTMLWindow2* found = nullptr;
        if (index.vt == VT_BSTR) {
            for (const ComPtr<IHTMLWindow2>& frame : frames) {
                // A null entry, or a frame whose get_name fails, is skipped instead of failing the
                // lookup.
                Bstr name;
                if (frame && SUCCEEDED(frame->get_name(name.Out())) &&
                    BstrView(name.Get()) == BstrView(index.bstrVal)) {
                    found = frame.Get();
                    break;
                }
            }
        } else {
            if (FAILED(index.ChangeType(VT_I4))) return E_INVALIDARG;
            if (index.lVal >= 0 && static_cast<size_t>(index.lVal) < frames.size()) {
                found = frames[index.lVal].Get();
            }
        }
        // An unknown name and an out-of-range position both give E_INVALIDARG, leaving pvarResult
        // VT_EMPTY from VariantInit.
        if (found == nullptr) return E_INVALIDARG;
        // found is borrowed from the frames vector, which drops its references on return, so the
        // result needs its own reference first.
        found->AddRef();
        pvarResult->vt = VT_DISPATCH;
        pvarResult->pdispVal = found;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// *p is set to 0 first so that it holds 0 on every failure path.
HRESULT HtmlWindow::get_length(LONG* p) {
    if (p == nullptr) return E_POINTER;
    *p = 0;
    try {
        std::vector<ComPtr<IHTMLWindow2>> frames;
        HRESULT hr = FrameWindows(&frames);
        if (FAILED(hr)) return hr;
        *p = static_cast<LONG>(frames.size());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The window is its own frames collection; this is the same object QueryInterface gives for
// IHTMLFramesCollection2.
HRESULT HtmlWindow::get_frames(IHTMLFramesCollection2** p) {
    if (p == nullptr) return E_POINTER;
    *p = this;
    AddRef();
    return S_OK;
}

HRESULT HtmlWindow::get_name(BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    try {
        // Without a host the name is empty, as for a top window.
        return ReturnText(m_host != nullptr ? m_host->Name() : std::wstring(), p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// With no host, or a host reporting no parent (S_OK with null), the window is its own parent; a
// host failure is returned unchanged.
HRESULT HtmlWindow::get_parent(IHTMLWindow2** p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (m_host != nullptr) {
        HRESULT hr = m_host->GetParentWindow(p);
        // When *p is non-null, hr is a success here, so returning it passes the parent out.
        if (FAILED(hr) || *p != nullptr) return hr;
    }
    *p = this;
    AddRef();
    return S_OK;
}

HRESULT HtmlWindow::get_location(IHTMLLocation** p) {
    // Each call makes a new Location holding this window, whose reference keeps the document
    // alive.
    return CreateComObject<Location>(p, this);
}

HRESULT HtmlWindow::get_document(IHTMLDocument2** p) {
    if (p == nullptr) return E_POINTER;
    *p = m_document;
    m_document->AddRef();
    return S_OK;
}

// Outside an event m_event is null, so *p is null with S_OK.
HRESULT HtmlWindow::get_event(IHTMLEventObj** p) {
    if (p == nullptr) return E_POINTER;
    *p = m_event.Get();
    if (*p != nullptr) (*p)->AddRef();
    return S_OK;
}

// VariantCopyInd stores a dereferenced copy, so the handler never points into caller memory;
// m_onerror changes only on success.
HRESULT HtmlWindow::put_onerror(VARIANT v) {
    try {
        Variant copy;
        HRESULT hr = VariantCopyInd(&copy, &v);
        if (FAILED(hr)) return hr;
        m_onerror = std::move(copy);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HtmlWindow::get_onerror(VARIANT* p) {
    if (p == nullptr) return E_POINTER;
    VariantInit(p);
    // VariantCopy adds its own references to any object inside, so the caller owns the result.
    return VariantCopy(p, &m_onerror);
}

HRESULT HtmlWindow::scrollTo(LONG x, LONG y) {
    try {
        // A bad_alloc from the view becomes E_OUTOFMEMORY.
        m_document->View().ScrollTo(x, y);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HtmlWindow::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // *ppEnum is cleared when given, so the caller never sees a stale pointer alongside E_NOTIMPL.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT HtmlWindow::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points.FindConnectionPoint(riid, ppCP);
}

HRESULT Location::get_href(BSTR* p) {
    // The href is the owning document's URL as stored, copied into a new BSTR.
    return ReturnText(m_window->OwnerDocument()->Url(), p);
}

HRESULT Location::replace(BSTR bstr) {
    // A null BSTR is refused here instead of being read as an empty URL.
    if (bstr == nullptr) return E_INVALIDARG;
    return m_window->Navigate(BstrView(bstr), true);
}

// Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
HRESULT Location::reload(VARIANT_BOOL flag) {
    return m_window->Reload(flag != VARIANT_FALSE);
}

}  // namespace snapvue::html
