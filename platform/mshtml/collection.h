// IHTMLElementCollection: a live, filtered view of a document's source order. The collection
// holds its document; it stores no elements, so it sees every later edit.
#pragma once

#include "platform/com/comptr.h"
#include "platform/mshtml/dispatch_tables.h"
#include "platform/mshtml/document.h"

namespace snapvue::html {

class ElementCollection final : public DispatchImpl<IHTMLElementCollection> {
public:
    ElementCollection(Document* document, ElementFilter filter);

    HRESULT STDMETHODCALLTYPE get_length(LONG* p) override;
    HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT index, IDispatch** pdisp) override;
    HRESULT STDMETHODCALLTYPE tags(VARIANT tagName, IDispatch** pdisp) override;

private:
    size_t Count(const ElementFilter& filter);
    Element* At(const ElementFilter& filter, size_t index);

    ComPtr<Document> m_document;
    ElementFilter m_filter;
};

// A new collection of document's elements that match filter. E_POINTER, E_OUTOFMEMORY.
HRESULT CreateElementCollection(Document* document, ElementFilter filter,
                                IHTMLElementCollection** out);

}  // namespace snapvue::html
