// What the document tests share: a host answering from plain fields, and a browser that shows
// one document made from markup (no frames of its own, no navigation).
#pragma once

#include <string>
#include <utility>

#include "components/file_components.h"
#include "document/document_host.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/window.h"

namespace documenttest {

using snapvue::ComPtr;

// Each override answers from a public field below, so a test sets the fields before use and reads
// back the counters and recorded URLs afterwards.
class FakeHost : public snapvue::DocumentHost {
public:
    ComPtr<IWebBrowser2> TopBrowser() override { return top; }
    DWORD DownloadControlFlags() override { return flags; }
    std::wstring IgnoreDivById() override { return ignoreDivById; }
    LONG ReplaceAttemptsTolerance() override { return tolerance; }
    LONG FrameUninitializedThreshold() override { return threshold; }
    const snapvue::SnapshotLoadState& SnapshotState() override { return state; }
    bool IsSingleDocumentLoad() override { return state.singleDocumentLoad; }
    // Returns true only when the flag was clear, then sets it. Later calls return false until a
    // test clears state.singleDocumentLoad.
    bool BeginSingleDocumentLoad() override {
        if (state.singleDocumentLoad) return false;
        state.singleDocumentLoad = true;
        return true;
    }
    const std::wstring& ShownSnapshotKey() override { return key; }
    bool PageRefreshes() override { return pageRefreshes; }
    void SetPageRefreshes(bool value) override { pageRefreshes = value; }
    IPathUtility* PathUtility() override { return paths.Get(); }
    void ReportLoading() override { ++loadingReports; }
    void ReportLoadComplete() override { ++completeReports; }
    // Records the URL instead of navigating and always reports success, so tests can check which
    // navigations were asked for.
    HRESULT NavigateBrowser(const std::wstring& url) override {
        navigations.push_back(url);
        return S_OK;
    }
    // Records only the URL and ignores the dispatch argument.
    HRESULT RunDocumentComplete(IDispatch*, const std::wstring& url) override {
        passRuns.push_back(url);
        return S_OK;
    }
    // No event sink is offered to the code under test.
    IUnknown* DocumentEventSink() override { return nullptr; }

    ComPtr<IWebBrowser2> top;
    DWORD flags = 0;
    std::wstring ignoreDivById;
    LONG tolerance = 2;
    LONG threshold = 30;
    snapvue::SnapshotLoadState state;
    std::wstring key;
    bool pageRefreshes = false;
    ComPtr<IPathUtility> paths;
    int loadingReports = 0;
    int completeReports = 0;
    std::vector<std::wstring> navigations;
    std::vector<std::wstring> passRuns;
};

// A browser showing a document parsed from markup, complete.
class FakeBrowser final : public snapvue::ComBase<IWebBrowser2> {
public:
    // Parses the markup into a document under the given URL. The creation result is not checked,
    // so m_document may stay null.
    explicit FakeBrowser(const std::string& markup,
                         const wchar_t* url = L"htlfp:k*/s/page.htm*http*site/page.html") {
        snapvue::html::CreateHtmlDocument(markup, url, m_document.GetAddressOf());
    }
    // A browser showing a document made elsewhere.
    explicit FakeBrowser(ComPtr<IHTMLDocument2> document) : m_document(std::move(document)) {}
    IHTMLDocument2* Document() const { return m_document.Get(); }

    // Reports no type information, and the other IDispatch methods return E_NOTIMPL, so callers
    // must use the vtable methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    // Stop succeeds while Navigate and Refresh do not, so code under test may stop this browser
    // but cannot navigate it.
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    // Adds a reference before handing the document out, following the COM rule that the caller
    // owns the reference it receives. A null document is returned as null with S_OK.
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** document) override {
        if (document == nullptr) return E_POINTER;
        *document = m_document.Get();
        if (*document != nullptr) (*document)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR*) override { return E_NOTIMPL; }
    // Always idle and complete, so code waiting for a load finishes at once.
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* busy) override {
        *busy = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* state) override {
        *state = READYSTATE_COMPLETE;
        return S_OK;
    }

private:
    ComPtr<IHTMLDocument2> m_document;
};

// The elements of a document with a tag, as text (outerHTML), in source order.
inline std::vector<std::wstring> OuterHtmlOf(IHTMLDocument2* document, const wchar_t* tag) {
    // Walks document.all, filters it with tags() by tag name, and then takes each element by
    // index.
    std::vector<std::wstring> result;
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    ComPtr<IDispatch> found;
    snapvue::Variant name(tag);
    all->tags(name, found.GetAddressOf());
    ComPtr<IHTMLElementCollection> elements;
    found.As(&elements);
    LONG count = 0;
    elements->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        // The second item() argument stays empty, so item() returns the element at that index
        // rather than a sub-collection.
        snapvue::Variant index(i), none;
        elements->item(index, none, item.GetAddressOf());
        ComPtr<IHTMLElement> element;
        item.As(&element);
        snapvue::Bstr text;
        element->get_outerHTML(text.Out());
        // Each element's outerHTML text is copied, so the results stay valid after the COM objects
        // are released.
        result.push_back(text.ToWstring());
    }
    return result;
}

}  // namespace documenttest
