// libFuzzer target of the HTML engine's parser adapter: any bytes load as a document (decoding
// included), serialise, re-parse as a fragment of the body, and keep the source order right.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/serializer.h"

namespace {

using snapvue::ComPtr;
using snapvue::Variant;

// Every element of all must report its position as its source index.
void CheckSourceOrder(IHTMLDocument2* document) {
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf()))) abort();
    LONG length = 0;
    all->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        all->item(Variant(i), Variant(), item.GetAddressOf());
        ComPtr<IHTMLElement> element;
        if (!item || FAILED(item.As(&element))) abort();
        LONG index = -1;
        element->get_sourceIndex(&index);
        if (index != i) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ComPtr<IHTMLDocument2> document;
    if (FAILED(
            snapvue::html::CreateHtmlDocument(bytes, L"http://fuzz/", document.GetAddressOf()))) {
        return 0;
    }
    CheckSourceOrder(document.Get());
    auto* tree = snapvue::html::Document::FromInterface(document.Get());
    std::wstring markup = snapvue::html::SerializeDocument(*tree);

    // The same bytes as markup inside the body (or frameset), then removed again.
    ComPtr<IHTMLElement> body;
    document->get_body(body.GetAddressOf());
    if (body) {
        snapvue::Bstr text(std::wstring_view(snapvue::Utf8ToWide(bytes)));
        body->insertAdjacentHTML(snapvue::Bstr(L"afterBegin").Get(), text.Get());
        CheckSourceOrder(document.Get());
        body->put_innerHTML(snapvue::Bstr(std::wstring_view(markup)).Get());
        CheckSourceOrder(document.Get());
        body->put_outerHTML(nullptr);
        CheckSourceOrder(document.Get());
    }
    return 0;
}
