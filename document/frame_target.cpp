/*
 * Builds the two kinds of frame target and the wrapper that owns at most one of them.
 * FrameTarget's constructor probes the object in a fixed order (browser, then document, then
 * FRAME/IFRAME element) and keeps the first variant that applies; every wrapper method forwards to
 * it or gives E_FAIL. BrowserFrameTarget works through the browser's Document and navigates by
 * location.replace. DocumentFrameTarget holds a document, reads readiness from its root element,
 * and navigates by asking the FrameTree to create a replacement document, which it then adopts so
 * that later calls see the new one.
 */
#include "document/frame_target.h"

#include <cwctype>

#include "document/frame_tree.h"
#include "platform/com/bstr.h"

namespace snapvue {

namespace {

// Characters are compared after towupper, so "iframe" equals "IFRAME"; strings of different
// lengths are never equal.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

// A FRAME or IFRAME element's owning document, when the object is such an element.
ComPtr<IHTMLDocument2> FrameElementDocument(IUnknown* object) {
    // Objects that are not elements, and elements with any other tag, give null, which leaves the
    // target empty.
    ComPtr<IHTMLElement> element;
    if (FAILED(object->QueryInterface(IID_IHTMLElement,
                                      reinterpret_cast<void**>(element.GetAddressOf()))) ||
        !element) {
        return nullptr;
    }
    Bstr tag;
    if (FAILED(element->get_tagName(tag.Out()))) return nullptr;
    if (!EqualsNoCase(tag.View(), L"FRAME") && !EqualsNoCase(tag.View(), L"IFRAME")) {
        return nullptr;
    }
    // The target is built on the document that contains the element, as get_document gives it.
    ComPtr<IDispatch> owner;
    if (FAILED(element->get_document(owner.GetAddressOf())) || !owner) return nullptr;
    ComPtr<IHTMLDocument2> document;
    owner.As(&document);
    return document;
}

}  // namespace

// A null pointer, an empty string and a string of only iswspace characters all count as blank.
bool IsBlank(const wchar_t* text) {
    if (text == nullptr) return true;
    for (; *text != L'\0'; ++text) {
        if (!std::iswspace(*text)) return false;
    }
    return true;
}

HRESULT FrameTargetVariant::GetURL(std::wstring* url) {
    if (url == nullptr) return E_POINTER;
    ComPtr<IHTMLDocument2> document;
    HRESULT hr = GetDocument(document.GetAddressOf());
    if (FAILED(hr)) return hr;
    // A call that succeeds without a document becomes E_FAIL, so a URL is only read from a real
    // document.
    if (!document) return E_FAIL;
    Bstr text;
    hr = document->get_URL(text.Out());
    if (FAILED(hr)) return hr;
    *url = text.ToWstring();
    return S_OK;
}

// ---- BrowserFrameTarget ----------------------------------------------------------------------

HRESULT BrowserFrameTarget::Navigate(const wchar_t* url) {
    // A blank url is rejected before the object model is touched.
    if (IsBlank(url)) return E_INVALIDARG;
    ComPtr<IHTMLDocument2> document;
    if (FAILED(GetDocument(document.GetAddressOf())) || !document) return E_UNEXPECTED;
    ComPtr<IHTMLWindow2> window;
    if (FAILED(document->get_parentWindow(window.GetAddressOf())) || !window) {
        return E_UNEXPECTED;
    }
    ComPtr<IHTMLLocation> location;
    if (FAILED(window->get_location(location.GetAddressOf())) || !location) return E_UNEXPECTED;
    Bstr target(url);
    // Replacing keeps the frame's history free of the wrong page.
    return location->replace(target.Get());
}

HRESULT BrowserFrameTarget::GetReadyState(LONG* state) {
    if (state == nullptr) return E_POINTER;
    READYSTATE value = READYSTATE_UNINITIALIZED;
    // The caller's state is written only when the browser call succeeds.
    HRESULT hr = m_browser->get_ReadyState(&value);
    if (SUCCEEDED(hr)) *state = value;
    return hr;
}

HRESULT BrowserFrameTarget::GetKindMark(std::wstring* mark) {
    if (mark == nullptr) return E_POINTER;
    *mark = L".";
    return S_OK;
}

HRESULT BrowserFrameTarget::GetDocument(IHTMLDocument2** document) {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    ComPtr<IDispatch> shown;
    HRESULT hr = m_browser->get_Document(shown.GetAddressOf());
    if (FAILED(hr)) return hr;
    // A browser that shows no document gives E_FAIL instead of a success with null.
    if (!shown) return E_FAIL;
    return shown->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document));
}

// ---- DocumentFrameTarget ---------------------------------------------------------------------

HRESULT DocumentFrameTarget::Navigate(const wchar_t* url) {
    // Without a tree there is no registry in which to replace the document.
    if (m_tree == nullptr) return E_UNEXPECTED;
    if (IsBlank(url)) return E_INVALIDARG;
    ComPtr<IHTMLDocument2> created;
    HRESULT hr = m_tree->ReplaceRegisteredDocument(m_document.Get(), url, &created);
    // Adopting the created document keeps this target pointing at what the registry now holds in
    // place of the old one.
    if (created) m_document = created;
    return hr;
}

HRESULT DocumentFrameTarget::GetReadyState(LONG* state) {
    if (state == nullptr) return E_POINTER;
    ComPtr<IHTMLDocument3> document;
    // The document is reached without a browser, so its ready state is taken from its root
    // element.
    if (FAILED(m_document.As(&document)) || !document) return E_NOINTERFACE;
    ComPtr<IHTMLElement> root;
    HRESULT hr = document->get_documentElement(root.GetAddressOf());
    if (FAILED(hr)) return hr;
    // A document with no root element counts as uninitialized (0).
    if (!root) {
        *state = 0;
        return S_OK;
    }
    ComPtr<IHTMLElement2> element;
    if (FAILED(root.As(&element)) || !element) return E_FAIL;
    return element->get_readyStateValue(state);
}

HRESULT DocumentFrameTarget::GetKindMark(std::wstring* mark) {
    if (mark == nullptr) return E_POINTER;
    *mark = L"-";
    return S_OK;
}

HRESULT DocumentFrameTarget::GetDocument(IHTMLDocument2** document) {
    if (document == nullptr) return E_POINTER;
    // CopyTo hands the caller its own reference.
    return m_document.CopyTo(document);
}

// ---- FrameTarget -----------------------------------------------------------------------------

FrameTarget::FrameTarget(IUnknown* object, FrameTree* tree) {
    // A null object leaves m_variant null, which makes the target empty.
    if (object == nullptr) return;
    ComPtr<IWebBrowser2> browser;
    // The browser test comes first, so an object that is both a browser and a document is treated
    // as a browser.
    if (SUCCEEDED(object->QueryInterface(IID_IWebBrowser2,
                                         reinterpret_cast<void**>(browser.GetAddressOf()))) &&
        browser) {
        // A browser without a document gives nothing, not a document target.
        ComPtr<IDispatch> shown;
        if (SUCCEEDED(browser->get_Document(shown.GetAddressOf())) && shown) {
            m_variant = std::make_unique<BrowserFrameTarget>(browser);
        }
        return;
    }
    // A document passed in directly becomes a document target on that same document.
    ComPtr<IHTMLDocument2> document;
    if (SUCCEEDED(object->QueryInterface(IID_IHTMLDocument2,
                                         reinterpret_cast<void**>(document.GetAddressOf()))) &&
        document) {
        m_variant = std::make_unique<DocumentFrameTarget>(document, tree);
        return;
    }
    // The last case is a FRAME or IFRAME element that is not a browser; it gives a target on the
    // document that contains it.
    document = FrameElementDocument(object);
    if (document) m_variant = std::make_unique<DocumentFrameTarget>(document, tree);
}

FrameTarget::~FrameTarget() = default;

HRESULT FrameTarget::Navigate(const wchar_t* url) {
    // Each forwarding method gives E_FAIL on an empty target without touching its argument.
    return m_variant ? m_variant->Navigate(url) : E_FAIL;
}

HRESULT FrameTarget::GetReadyState(LONG* state) {
    return m_variant ? m_variant->GetReadyState(state) : E_FAIL;
}

HRESULT FrameTarget::GetKindMark(std::wstring* mark) {
    return m_variant ? m_variant->GetKindMark(mark) : E_FAIL;
}

HRESULT FrameTarget::GetDocument(IHTMLDocument2** document) {
    return m_variant ? m_variant->GetDocument(document) : E_FAIL;
}

HRESULT FrameTarget::GetURL(std::wstring* url) {
    return m_variant ? m_variant->GetURL(url) : E_FAIL;
}

}  // namespace snapvue
