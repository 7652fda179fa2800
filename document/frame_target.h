// FrameTarget: a uniform handle on a place that shows a document, built from any object of the
// browser's object model. A browser (the hosted one or a frame's) gives a BrowserFrameTarget; a
// document without a browser of its own, or a FRAME/IFRAME element that is not a browser, gives
// a DocumentFrameTarget; everything else, including a browser without a document, gives an
// empty target. A target lives for one operation.
#pragma once

#include <memory>
#include <string>

#include "platform/browser/exdisp.h"
#include "platform/mshtml/mshtml.h"

namespace snapvue {

class FrameTree;

// True for a missing string or one of white space only.
bool IsBlank(const wchar_t* text);

// The two kinds share this base; operations in this order.
class FrameTargetVariant {
public:
    // Starts showing url in this place. E_INVALIDARG for a blank url.
    virtual HRESULT Navigate(const wchar_t* url) = 0;
    // 0 uninitialized .. 4 complete. E_POINTER for null.
    virtual HRESULT GetReadyState(LONG* state) = 0;
    // "." for a browser, "-" for a document. E_POINTER for null.
    virtual HRESULT GetKindMark(std::wstring* mark) = 0;
    // The shown document with a new reference. E_POINTER for null.
    virtual HRESULT GetDocument(IHTMLDocument2** document) = 0;
    // The shown document's URL; a failure of GetDocument as it is. E_POINTER for null.
    virtual HRESULT GetURL(std::wstring* url);
    virtual ~FrameTargetVariant() = default;
};

class BrowserFrameTarget final : public FrameTargetVariant {
public:
    explicit BrowserFrameTarget(ComPtr<IWebBrowser2> browser) : m_browser(std::move(browser)) {}
    // The document's window's location.replace(url): E_UNEXPECTED when the document, window or
    // location cannot be had; otherwise replace's result.
    HRESULT Navigate(const wchar_t* url) override;
    HRESULT GetReadyState(LONG* state) override;
    HRESULT GetKindMark(std::wstring* mark) override;
    // E_FAIL when the browser has no document.
    HRESULT GetDocument(IHTMLDocument2** document) override;

private:
    ComPtr<IWebBrowser2> m_browser;
};

class DocumentFrameTarget final : public FrameTargetVariant {
public:
    // tree may be null (Navigate then gives E_UNEXPECTED); it is not owned.
    DocumentFrameTarget(ComPtr<IHTMLDocument2> document, FrameTree* tree)
        : m_document(std::move(document)), m_tree(tree) {}
    // Creates a new document from url in place of this one among the registered documents (see
    // FrameTree::ReplaceRegisteredDocument).
    HRESULT Navigate(const wchar_t* url) override;
    // The root element's readyStateValue; 0 without a root element.
    HRESULT GetReadyState(LONG* state) override;
    HRESULT GetKindMark(std::wstring* mark) override;
    HRESULT GetDocument(IHTMLDocument2** document) override;

private:
    ComPtr<IHTMLDocument2> m_document;
    FrameTree* m_tree;
};

class FrameTarget {
public:
    // Builds the variant that object calls for (see above); null gives an empty target.
    FrameTarget(IUnknown* object, FrameTree* tree);
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;

    // Forwarded to the variant; E_FAIL on an empty target.
    HRESULT Navigate(const wchar_t* url);
    HRESULT GetReadyState(LONG* state);
    HRESULT GetKindMark(std::wstring* mark);
    HRESULT GetDocument(IHTMLDocument2** document);
    HRESULT GetURL(std::wstring* url);
    ~FrameTarget();
    bool IsEmpty() const { return !m_variant; }

private:
    std::unique_ptr<FrameTargetVariant> m_variant;
};

}  // namespace snapvue
