// What the browser shows: a browser's location, its document's URL and the markup of its body,
// and the elements of a document by tag, as the integration tests inspect them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/browser/exdisp.h"
#include "platform/com/variant.h"
#include "platform/mshtml/mshtml.h"

namespace integrationtest {

using snapvue::ComPtr;

template <class I>
ComPtr<I> As(IUnknown* object) {
    ComPtr<I> result;
    if (object) {
        object->QueryInterface(snapvue::uuidof<I>(),
                               reinterpret_cast<void**>(result.GetAddressOf()));
    }
    return result;
}

inline std::wstring TakeBstr(BSTR text) {
    std::wstring result = text ? text : L"";
    SysFreeString(text);
    return result;
}

inline std::string ReadFile(const std::wstring& path) {
    std::ifstream file(snapvue::WideToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What a shown document says of itself.
struct Shown {
    std::wstring location;  // the browser's LocationURL
    std::wstring url;       // the document's URL
    std::wstring body;      // the BODY's (or FRAMESET's) inner markup
    ComPtr<IHTMLDocument2> document;
};

inline Shown Inspect(IWebBrowser2* browser) {
    Shown shown;
    BSTR location = nullptr;
    browser->get_LocationURL(&location);
    shown.location = TakeBstr(location);
    ComPtr<IDispatch> disp;
    browser->get_Document(disp.GetAddressOf());
    shown.document = As<IHTMLDocument2>(disp.Get());
    if (!shown.document) return shown;
    BSTR url = nullptr;
    shown.document->get_URL(&url);
    shown.url = TakeBstr(url);
    ComPtr<IHTMLElement> body;
    shown.document->get_body(body.GetAddressOf());
    if (body) {
        BSTR markup = nullptr;
        body->get_innerHTML(&markup);
        shown.body = TakeBstr(markup);
    }
    return shown;
}

// The elements of a document with a tag, in source order.
inline std::vector<ComPtr<IHTMLElement>> ElementsByTag(IHTMLDocument2* document,
                                                       const wchar_t* tag) {
    std::vector<ComPtr<IHTMLElement>> result;
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    if (!all) return result;
    LONG length = 0;
    all->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        snapvue::Variant index(i), none;
        all->item(index, none, item.GetAddressOf());
        ComPtr<IHTMLElement> element = As<IHTMLElement>(item.Get());
        if (!element) continue;
        BSTR name = nullptr;
        element->get_tagName(&name);
        if (TakeBstr(name) == tag) result.push_back(element);
    }
    return result;
}

}  // namespace integrationtest
