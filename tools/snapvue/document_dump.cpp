/*
 * Finds a viewer's HTML documents and dumps each with its frame key, URL and outerHTML.
 * CollectViewerDocuments goes from the viewer through its service provider to an IWebBrowser2,
 * then to the shown document, and CollectDocuments describes every document CollectFramedDocuments
 * reaches. Frames are walked depth-first from the top document "0", each nested frame appending
 * its position in its parent's frames collection. Results are appended to the caller's vector,
 * never replacing what is there.
 */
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
    // A document without a root element is dumped with empty HTML.
    if (root) {
        hr = root->get_outerHTML(html.Out());
        if (FAILED(hr)) return hr;
    }
    // out is written only after every call has succeeded, so a failed description leaves it
    // untouched.
    out->frame = key;
    out->url = url.ToWstring();
    out->html = html.ToWstring();
    return S_OK;
}

// The document of frame `index` of the frames collection; null when it cannot be reached.
ComPtr<IHTMLDocument2> FrameDocument(IHTMLFramesCollection2* frames, LONG index) {
    Variant at(index);
    Variant result;
    // Any failed step yields null; the caller then skips that frame and every frame inside it.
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
                   std::vector<FramedDocument>* out) {
    ComPtr<IHTMLFramesCollection2> frames;
    LONG count = 0;
    if (FAILED(document->get_frames(frames.GetAddressOf())) || !frames ||
        FAILED(frames->get_length(&count))) {
        return;
    }
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IHTMLDocument2> frame = FrameDocument(frames.Get(), i);
        if (!frame) continue;
        // Keys use the frame's index, so a skipped frame leaves a gap: reaching frames 0 and 2 of
        // the top gives "0.0" and "0.2".
        std::wstring frameKey = key + L"." + std::to_wstring(i);
        // The frame is added before its own frames, so each parent precedes its children.
        out->push_back({frameKey, frame});
        CollectFrames(frame.Get(), frameKey, out);
    }
}

}  // namespace

HRESULT CollectFramedDocuments(IHTMLDocument2* document, std::vector<FramedDocument>* out) {
    if (document == nullptr || out == nullptr) return E_POINTER;
    try {
        // The top document is always first, which CollectDocuments relies on.
        out->push_back({L"0", ComPtr<IHTMLDocument2>(document)});
        CollectFrames(document, L"0", out);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CollectDocuments(IHTMLDocument2* document, std::vector<DumpedDocument>* out) {
    if (document == nullptr || out == nullptr) return E_POINTER;
    try {
        std::vector<FramedDocument> framed;
        HRESULT hr = CollectFramedDocuments(document, &framed);
        if (FAILED(hr)) return hr;
        // Results are staged here so out gains nothing when the top document fails.
        std::vector<DumpedDocument> found;
        for (const FramedDocument& each : framed) {
            DumpedDocument described;
            hr = DescribeDocument(each.document.Get(), each.frame, &described);
            // found is empty only at the first entry, the top document; its failure fails the
            // call, while a failing frame is just left out.
            if (FAILED(hr)) {
                if (found.empty()) return hr;  // the top document
                continue;
            }
            found.push_back(std::move(described));
        }
        out->insert(out->end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT BrowserDocument(IWebBrowser2* browser, ComPtr<IHTMLDocument2>* document) {
    if (browser == nullptr || document == nullptr) return E_POINTER;
    ComPtr<IDispatch> shown;
    HRESULT hr = browser->get_Document(shown.GetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLDocument2> found;
    // A browser with no document, or one that is not an HTML document, gives E_FAIL.
    if (!shown || FAILED(shown->QueryInterface(IID_IHTMLDocument2,
                                               reinterpret_cast<void**>(found.GetAddressOf())))) {
        return E_FAIL;
    }
    *document = std::move(found);
    return S_OK;
}

HRESULT CollectBrowserDocuments(IWebBrowser2* browser, std::vector<DumpedDocument>* out) {
    if (browser == nullptr || out == nullptr) return E_POINTER;
    ComPtr<IHTMLDocument2> document;
    HRESULT hr = BrowserDocument(browser, &document);
    if (FAILED(hr)) return hr;
    return CollectDocuments(document.Get(), out);
}

HRESULT ViewerBrowser(IUnknown* viewer, ComPtr<IWebBrowser2>* browser) {
    if (viewer == nullptr || browser == nullptr) return E_POINTER;
    ComPtr<IServiceProvider> services;
    HRESULT hr = viewer->QueryInterface(IID_IServiceProvider,
                                        reinterpret_cast<void**>(services.GetAddressOf()));
    // Any QueryInterface failure is reported as E_NOINTERFACE.
    if (FAILED(hr)) return E_NOINTERFACE;
    ComPtr<IWebBrowser2> found;
    hr = services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                reinterpret_cast<void**>(found.GetAddressOf()));
    if (FAILED(hr)) return hr;
    // A success without an interface still counts as failure.
    if (!found) return E_FAIL;
    *browser = std::move(found);
    return S_OK;
}

HRESULT CollectViewerDocuments(IUnknown* viewer, std::vector<DumpedDocument>* out) {
    if (viewer == nullptr || out == nullptr) return E_POINTER;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = ViewerBrowser(viewer, &browser);
    if (FAILED(hr)) return hr;
    return CollectBrowserDocuments(browser.Get(), out);
}

}  // namespace snapvue::tool
