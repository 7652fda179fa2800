// The documents shown by the viewer's hosted browser, for `snapvue load --dump`: the top
// document has the frame key "0"; the frames of a document with key K are K.0, K.1, ... in
// frames-collection order. The list holds the top document first, then each frame depth first.
#pragma once

#include <vector>

#include "platform/browser/exdisp.h"
#include "platform/mshtml/mshtml.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

// A document of the shown page with its frame key.
struct FramedDocument {
    std::wstring frame;
    ComPtr<IHTMLDocument2> document;
};

// The document and its frames (keys as above), top first, each frame depth first. A frame
// whose window or document cannot be reached is left out with everything below it.
// E_POINTER for null arguments; E_OUTOFMEMORY.
HRESULT CollectFramedDocuments(IHTMLDocument2* document, std::vector<FramedDocument>* out);

// The browser a viewer hosts, asked for through its IServiceProvider (SID_SWebBrowserApp,
// IWebBrowser2). E_POINTER for null arguments; E_NOINTERFACE when the viewer offers no service
// provider; the service's failure; E_FAIL when it gave no browser.
HRESULT ViewerBrowser(IUnknown* viewer, ComPtr<IWebBrowser2>* browser);
// The browser's document; E_FAIL when it shows no HTML document.
HRESULT BrowserDocument(IWebBrowser2* browser, ComPtr<IHTMLDocument2>* document);

// Appends the document and its frames (URL and the documentElement's outer HTML) to *out. A
// frame whose window or document cannot be reached is left out with everything below it.
// E_POINTER for null arguments; the failure of reading the top document's URL or HTML
// (*out unchanged then); E_OUTOFMEMORY.
HRESULT CollectDocuments(IHTMLDocument2* document, std::vector<DumpedDocument>* out);

// The browser's document and its frames. E_POINTER for null arguments; E_FAIL when the browser
// shows no HTML document; otherwise as CollectDocuments.
HRESULT CollectBrowserDocuments(IWebBrowser2* browser, std::vector<DumpedDocument>* out);

// The documents of the browser a viewer hosts, asked for through its IServiceProvider
// (SID_SWebBrowserApp, IWebBrowser2). E_POINTER for null arguments; E_NOINTERFACE when the
// viewer offers no service provider; the service's failure; otherwise as
// CollectBrowserDocuments.
HRESULT CollectViewerDocuments(IUnknown* viewer, std::vector<DumpedDocument>* out);

}  // namespace snapvue::tool
