/*
 * Answers IHTMLElementCollection calls by asking the held document for counts and elements through
 * a filter, so the collection never stores elements. Count and At send the all-elements filter to
 * the document's plain lists and any other filter to its filtered lookups. item and tags copy the
 * collection's own filter and narrow the copy. The result is then either one element or a new
 * collection over the same document. Script arguments are unwrapped one by-reference level first,
 * and a missing argument shows up as VT_EMPTY or DISP_E_PARAMNOTFOUND.
 */
#include "platform/mshtml/collection.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "platform/base/wide_string.h"

namespace snapvue::html {
namespace {

bool IsMissing(const VARIANT& v) {
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

const VARIANT& Deref(const VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal != nullptr ? *v.pvarVal : v;
}

bool IsText(const VARIANT& v) {
    return v.vt == VT_BSTR || v.vt == (VT_BYREF | VT_BSTR);
}

std::wstring_view TextOf(const VARIANT& v) {
    return BstrView(v.vt == VT_BSTR ? v.bstrVal : *v.pbstrVal);
}

// A number as an index; false when the variant is no number.
bool IndexOf(const VARIANT& v, LONG* index) {
    Variant converted;
    // Any type that VariantChangeType can turn into VT_I4 counts as an index, so VT_BOOL true
    // becomes -1, which the callers treat as out of range.
    if (FAILED(VariantChangeType(&converted, &v, 0, VT_I4))) return false;
    *index = converted.lVal;
    return true;
}

// Gives the caller a node reference. A null element leaves *pdisp null and still returns S_OK,
// which is how an index past the end reads to script.
HRESULT Hand(Element* element, IDispatch** pdisp) {
    if (element != nullptr) {
        element->AddNodeRef();
        *pdisp = static_cast<IHTMLElement*>(element);
    }
    return S_OK;
}

}  // namespace

ElementCollection::ElementCollection(Document* document, ElementFilter filter)
    : m_document(document), m_filter(std::move(filter)) {}

size_t ElementCollection::Count(const ElementFilter& filter) {
    return filter.IsAll() ? m_document->ElementCount() : m_document->FilteredCount(filter);
}

Element* ElementCollection::At(const ElementFilter& filter, size_t index) {
    return filter.IsAll() ? m_document->ElementAt(index) : m_document->FilteredAt(filter, index);
}

HRESULT ElementCollection::get_length(LONG* p) {
    if (p == nullptr) return E_POINTER;
    try {
        *p = static_cast<LONG>(std::min<size_t>(Count(m_filter), 0x7FFFFFFF));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ElementCollection::item(VARIANT name, VARIANT index, IDispatch** pdisp) {
    if (pdisp == nullptr) return E_POINTER;
    *pdisp = nullptr;
    const VARIANT& key = Deref(name);
    const VARIANT& second = Deref(index);
    try {
        if (IsText(key)) {
            ElementFilter byName = m_filter;
            byName.byName = true;
            byName.name = std::wstring(TextOf(key));
            if (!IsMissing(second)) {
                LONG n = 0;
                if (!IndexOf(second, &n)) return E_INVALIDARG;
                // With both a name and an index, the index picks among the elements of that name:
                // ("a", 1) gives the second element named a, and a negative index gives null.
                return n < 0 ? S_OK : Hand(At(byName, static_cast<size_t>(n)), pdisp);
            }
            size_t count = Count(byName);
            if (count == 0) return S_OK;
            // Exactly one match comes back as the element itself, while two or more come back as a
            // new collection over the name filter.
            if (count == 1) return Hand(At(byName, 0), pdisp);
            IHTMLElementCollection* matches = nullptr;
            HRESULT hr = CreateElementCollection(m_document.Get(), std::move(byName), &matches);
            if (FAILED(hr)) return hr;
            *pdisp = matches;
            return S_OK;
        }
        LONG n = 0;
        // A missing first argument is an error; it is not read as index 0.
        if (IsMissing(key) || !IndexOf(key, &n)) return E_INVALIDARG;
        return n < 0 ? S_OK : Hand(At(m_filter, static_cast<size_t>(n)), pdisp);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ElementCollection::tags(VARIANT tagName, IDispatch** pdisp) {
    if (pdisp == nullptr) return E_POINTER;
    *pdisp = nullptr;
    const VARIANT& key = Deref(tagName);
    if (!IsText(key)) return E_INVALIDARG;
    try {
        std::wstring tag = ToUpper(TextOf(key));
        ElementFilter filter = m_filter;
        // Tag filters intersect. On a collection limited to DIV and P, tags("p") keeps {P}, but
        // tags("span") leaves only an empty tag name, so the result is an empty collection and not
        // a failure.
        if (filter.tags.empty() ||
            std::find(filter.tags.begin(), filter.tags.end(), tag) != filter.tags.end()) {
            filter.tags = {tag};
        } else {
            filter.tags = {std::wstring()};  // no element has an empty tag name
        }
        IHTMLElementCollection* result = nullptr;
        HRESULT hr = CreateElementCollection(m_document.Get(), std::move(filter), &result);
        if (FAILED(hr)) return hr;
        *pdisp = result;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CreateElementCollection(Document* document, ElementFilter filter,
                                IHTMLElementCollection** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        return CreateComObject<ElementCollection>(out, document, std::move(filter));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::html
