/*
 * Turns the CSS text recorded for a snapshot resource into a STYLE element and inserts it into a
 * loaded MSHTML document. ApplyResourceStyles looks up the CSS by the document's URL in a map
 * keyed by htlfp URL, which ReadResources fills. ApplyResourceStyle then builds the markup and
 * tries the first HEAD before falling back to the start of BODY.
 */
#include "document/resource_styles.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "protocol/htlfp_url.h"

namespace snapvue {
namespace {

// Only the pair "<" followed by "/" is escaped. For css "a</b" the loop writes "a<\/b", so the
// markup is "<STYLE>a<\/b</STYLE>". A lone "<", or a "/" anywhere else, is copied as it is.
std::wstring StyleMarkup(const std::wstring& css) {
    std::wstring markup = L"<STYLE>";
    for (size_t i = 0; i < css.size(); ++i) {
        markup += css[i];
        if (css[i] == L'<' && i + 1 < css.size() && css[i + 1] == L'/') markup += L'\\';
    }
    markup += L"</STYLE>";
    return markup;
}

ComPtr<IHTMLElement> FirstHead(IHTMLDocument2* document) {
    ComPtr<IHTMLElement> head;
    ComPtr<IHTMLElementCollection> all;
    // Any failure to list the elements or to find a HEAD gives a null pointer, which
    // ApplyResourceStyle treats as a page without HEAD.
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return head;
    VARIANT tag;
    tag.vt = VT_BSTR;
    tag.bstrVal = SysAllocString(L"HEAD");
    ComPtr<IDispatch> found;
    HRESULT hr = all->tags(tag, found.GetAddressOf());
    VariantClear(&tag);
    ComPtr<IHTMLElementCollection> heads;
    if (FAILED(hr) || !found ||
        FAILED(found->QueryInterface(IID_IHTMLElementCollection,
                                     reinterpret_cast<void**>(heads.GetAddressOf())))) {
        return head;
    }
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = 0;
    VARIANT none;
    none.vt = VT_EMPTY;
    ComPtr<IDispatch> first;
    // Only index 0 is read, so in a document with several HEAD elements the style goes into the
    // first.
    if (SUCCEEDED(heads->item(index, none, first.GetAddressOf())) && first) {
        first->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(head.GetAddressOf()));
    }
    return head;
}

}  // namespace

HRESULT ApplyResourceStyle(IHTMLDocument2* document, const std::wstring& css) {
    if (document == nullptr) return E_POINTER;
    try {
        Bstr markup(StyleMarkup(css));
        if (ComPtr<IHTMLElement> head = FirstHead(document)) {
            Bstr where(L"beforeEnd");
            return head->insertAdjacentHTML(where.Get(), markup.Get());
        }
        ComPtr<IHTMLElement> body;
        if (FAILED(document->get_body(body.GetAddressOf())) || !body) return S_FALSE;
        Bstr where(L"afterBegin");
        return body->insertAdjacentHTML(where.Get(), markup.Get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ApplyResourceStyles(IHTMLDocument2* document,
                            const std::map<std::wstring, std::wstring>& styles) {
    if (document == nullptr) return E_POINTER;
    try {
        Bstr url;
        HRESULT hr = document->get_URL(url.Out());
        if (FAILED(hr)) return hr;
        // The key is rebuilt from the shown URL so that it can equal the htlfp URLs ReadResources
        // stored through BuildHtlfpUrl. A URL with no entry is S_FALSE, not an error.
        auto found = styles.find(RebuildHtlfpUrl(url.ToWstring(), std::wstring(), true));
        if (found == styles.end()) return S_FALSE;
        return ApplyResourceStyle(document, found->second);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
