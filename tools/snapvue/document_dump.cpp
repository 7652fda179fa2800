#include "tools/snapvue/document_dump.h"

#include <new>
#include <string>

#include "platform/com/bstr.h"
#include "platform/urlmon/urlmon.h"

namespace snapvue::tool {
namespace {

HRESULT DescribeDocument(IHTMLDocument2* document, const std::wstring& key, DumpedDocument* out) {
    Bstr url;
    HRESULT hr = document->get_URL(url.Out());
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLDocument3> document3;
    hr = document->QueryInterface(IID_IHTMLDocument3,
                                  reinterpret_cast<void**>(document3.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLElement> root;
    hr = document3->get_documentElement(root.GetAddressOf());
    if (FAILED(hr)) return hr;
    Bstr html;
    if (root) {
        hr = root->get_outerHTML(html.Out());
        if (FAILED(hr)) return hr;
    }
    out->frame = key;
    out->url = url.ToWstring();
    out->html = html.ToWstring();
    return S_OK;
}

// The document of frame `index` of the frames collection; null when it cannot be reached.
ComPtr<IHTMLDocument2> FrameDocument(IHTMLFramesCollection2* frames, LONG index) {
    Variant at(index);
    Variant result;
    if (FAILED(frames->item(&at, &result)) || result.vt != VT_DISPATCH || !result.pdispVal) {
        return nullptr;
    }
    ComPtr<IHTMLWindow2> window;
    if (FAILED(result.pdispVal->QueryInterface(IID_IHTMLWindow2,
                                               reinterpret_cast<void**>(window.GetAddressOf())))) {
        return nullptr;
    }
    ComPtr<IHTMLDocument2> document;
    if (FAILED(window->get_document(document.GetAddressOf()))) return nullptr;
    return document;
}

void CollectFrames(IHTMLDocument2* document, const std::wstring& key,
                   std::vector<DumpedDocument>* out) {
    ComPtr<IHTMLFramesCollection2> frames;
    LONG count = 0;
    if (FAILED(document->get_frames(frames.GetAddressOf())) || !frames ||
        FAILED(frames->get_length(&count))) {
        return;
    }
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IHTMLDocument2> frame = FrameDocument(frames.Get(), i);
        if (!frame) continue;
        std::wstring frameKey = key + L"." + std::to_wstring(i);
        DumpedDocument described;
        if (FAILED(DescribeDocument(frame.Get(), frameKey, &described))) continue;
        out->push_back(std::move(described));
        CollectFrames(frame.Get(), frameKey, out);
    }
}

}  // namespace

HRESULT CollectDocuments(IHTMLDocument2* document, std::vector<DumpedDocument>* out) {
    if (document == nullptr || out == nullptr) return E_POINTER;
    try {
        std::vector<DumpedDocument> found(1);
        HRESULT hr = DescribeDocument(document, L"0", &found[0]);
        if (FAILED(hr)) return hr;
        CollectFrames(document, L"0", &found);
        out->insert(out->end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CollectBrowserDocuments(IWebBrowser2* browser, std::vector<DumpedDocument>* out) {
    if (browser == nullptr || out == nullptr) return E_POINTER;
    ComPtr<IDispatch> shown;
    HRESULT hr = browser->get_Document(shown.GetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLDocument2> document;
    if (!shown || FAILED(shown->QueryInterface(
                      IID_IHTMLDocument2, reinterpret_cast<void**>(document.GetAddressOf())))) {
        return E_FAIL;
    }
    return CollectDocuments(document.Get(), out);
}

HRESULT CollectViewerDocuments(IUnknown* viewer, std::vector<DumpedDocument>* out) {
    if (viewer == nullptr || out == nullptr) return E_POINTER;
    ComPtr<IServiceProvider> services;
    HRESULT hr = viewer->QueryInterface(IID_IServiceProvider,
                                        reinterpret_cast<void**>(services.GetAddressOf()));
    if (FAILED(hr)) return E_NOINTERFACE;
    ComPtr<IWebBrowser2> browser;
    hr = services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                reinterpret_cast<void**>(browser.GetAddressOf()));
    if (FAILED(hr)) return hr;
    if (!browser) return E_FAIL;
    return CollectBrowserDocuments(browser.Get(), out);
}

}  // namespace snapvue::tool
