/*
 * Fills one document's layout. It first reads the documentElement's bounding client rectangle as
 * the origin. It then walks the document's all collection by index. For each item that is an
 * element and answers its source index, tag name and rectangle, it stores that rectangle shifted
 * by the origin. ClientRect serves both the origin and every element, through IHTMLElement2's
 * getBoundingClientRect. Results gather in a local vector that is moved into out only after the
 * walk, so an early failure leaves out as it was.
 */
#include "tools/snapvue/layout_dump.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace snapvue::tool {
namespace {

// Copies the four edges of getBoundingClientRect into *rect. A missing IHTMLElement2 fails with
// its QueryInterface error. A null rectangle returned with success counts as E_FAIL. If one edge
// fails, *rect keeps the edges read before it.
HRESULT ClientRect(IHTMLElement* element, RECT* rect) {
    ComPtr<IHTMLElement2> element2;
    HRESULT hr = element->QueryInterface(IID_IHTMLElement2,
                                         reinterpret_cast<void**>(element2.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<IHTMLRect> box;
    hr = element2->getBoundingClientRect(box.GetAddressOf());
    if (FAILED(hr) || !box) return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = box->get_left(&rect->left)) || FAILED(hr = box->get_top(&rect->top)) ||
        FAILED(hr = box->get_right(&rect->right)) || FAILED(hr = box->get_bottom(&rect->bottom))) {
        return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT CollectLayout(IHTMLDocument2* document, DumpedLayoutDocument* out) {
    if (document == nullptr || out == nullptr) return E_POINTER;
    try {
        ComPtr<IHTMLDocument3> document3;
        HRESULT hr = document->QueryInterface(IID_IHTMLDocument3,
                                              reinterpret_cast<void**>(document3.GetAddressOf()));
        if (FAILED(hr)) return hr;
        ComPtr<IHTMLElement> root;
        hr = document3->get_documentElement(root.GetAddressOf());
        if (FAILED(hr)) return hr;
        RECT origin{};
        // A document without a root element keeps the origin at 0, 0, so its elements keep their
        // raw client coordinates.
        if (root && FAILED(hr = ClientRect(root.Get(), &origin))) return hr;
        ComPtr<IHTMLElementCollection> all;
        hr = document->get_all(all.GetAddressOf());
        if (FAILED(hr)) return hr;
        LONG count = 0;
        // A null collection returned with success becomes E_FAIL, since there is nothing to walk.
        if (!all || FAILED(hr = all->get_length(&count))) return FAILED(hr) ? hr : E_FAIL;
        std::vector<DumpedLayoutElement> elements;
        // count is only a capacity hint: items skipped below leave the vector shorter.
        elements.reserve(static_cast<size_t>(count));
        for (LONG i = 0; i < count; ++i) {
            Variant index(i);
            Variant none;
            ComPtr<IDispatch> item;
            ComPtr<IHTMLElement> element;
            // An item that cannot be fetched or is not an element is skipped rather than failing
            // the whole document.
            if (FAILED(all->item(index, none, item.GetAddressOf())) || !item ||
                FAILED(item->QueryInterface(IID_IHTMLElement,
                                            reinterpret_cast<void**>(element.GetAddressOf())))) {
                continue;
            }
            LONG sourceIndex = 0;
            Bstr tag;
            RECT rect{};
            if (FAILED(element->get_sourceIndex(&sourceIndex)) ||
                FAILED(element->get_tagName(tag.Out())) ||
                FAILED(ClientRect(element.Get(), &rect))) {
                continue;
            }
            DumpedLayoutElement entry;
            entry.sourceIndex = sourceIndex;
            entry.tag = tag.ToWstring();
            // An element without a box answers an empty rectangle at 0, 0: it stays there.
            bool boxless = rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
            // Example: after scrolling 300 px down with a 2 px client edge, the root's box starts
            // at (2, -298). An element whose client box starts at (12, 52) is stored at (10, 350).
            entry.x = boxless ? 0 : rect.left - origin.left;
            entry.y = boxless ? 0 : rect.top - origin.top;
            // Width and height are differences of edges, so they need no origin shift.
            entry.width = rect.right - rect.left;
            entry.height = rect.bottom - rect.top;
            elements.push_back(std::move(entry));
        }
        out->elements = std::move(elements);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::tool
