// Geometry members of elements, read from the document's layout (layout.h, document_view.h).
#include <new>

#include "platform/mshtml/dispatch_tables.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/element.h"

namespace snapvue::html {
namespace {

// A fixed copy of one rectangle exposed as IHTMLRect. The values are taken at construction, so
// scrolling or a new layout after getBoundingClientRect returns does not change an object already
// handed out.
class Rect final : public DispatchImpl<IHTMLRect> {
public:
    explicit Rect(const RECT& rect) : m_rect(rect) {}

    HRESULT STDMETHODCALLTYPE get_left(LONG* p) override { return Get(m_rect.left, p); }
    HRESULT STDMETHODCALLTYPE get_top(LONG* p) override { return Get(m_rect.top, p); }
    HRESULT STDMETHODCALLTYPE get_right(LONG* p) override { return Get(m_rect.right, p); }
    HRESULT STDMETHODCALLTYPE get_bottom(LONG* p) override { return Get(m_rect.bottom, p); }

private:
    // The four getters share this helper: a null out-pointer gives E_POINTER and nothing is
    // written.
    static HRESULT Get(LONG value, LONG* p) {
        if (p == nullptr) return E_POINTER;
        *p = value;
        return S_OK;
    }

    RECT m_rect;
};

LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}

LONG Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

}  // namespace

// BODY and the root element both stand for the document's scroll position. The scroll members
// below read and move the view for them instead of using the element's own box.
bool Element::ScrollsDocument() const {
    return this == OwnerDocument()->Body() || this == OwnerDocument()->DocumentElement();
}

// The numeric getters share this shape. The out value is zeroed first, so an element the view has
// no box for reports 0 with S_OK, and read runs only when a box exists. An allocation failure
// anywhere inside becomes E_OUTOFMEMORY.
template <class Read>
HRESULT Element::Metric(LONG* p, Read read) {
    if (p == nullptr) return E_POINTER;
    *p = 0;
    try {
        DocumentView& view = OwnerDocument()->View();
        const LayoutBox* box = view.Box(this);
        if (box != nullptr) *p = read(view, *box);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Offsets count from the offset parent's box, except that children of BODY count from the
// document's origin, as browsers do (BODY's margin is part of their offset).
const LayoutBox* Element::OffsetOrigin(DocumentView& view, const LayoutBox& box) const {
    // A null result means offsets are measured from the document origin. With BODY or no offset
    // parent, an element at layout left 30 reports offsetLeft 30.
    if (box.offsetParent == nullptr || box.offsetParent == OwnerDocument()->Body()) return nullptr;
    return view.Box(box.offsetParent);
}

HRESULT Element::get_offsetLeft(LONG* p) {
    return Metric(p, [this](DocumentView& view, const LayoutBox& box) {
        const LayoutBox* parent = OffsetOrigin(view, box);
        // Example: a box at left 120 whose offset parent TD starts at 100 reports 20.
        return box.rect.left - (parent != nullptr ? parent->rect.left : 0);
    });
}

HRESULT Element::get_offsetTop(LONG* p) {
    return Metric(p, [this](DocumentView& view, const LayoutBox& box) {
        const LayoutBox* parent = OffsetOrigin(view, box);
        return box.rect.top - (parent != nullptr ? parent->rect.top : 0);
    });
}

HRESULT Element::get_offsetWidth(LONG* p) {
    return Metric(p, [](DocumentView&, const LayoutBox& box) { return Width(box.rect); });
}

HRESULT Element::get_offsetHeight(LONG* p) {
    return Metric(p, [](DocumentView&, const LayoutBox& box) { return Height(box.rect); });
}

// Hands out the layout's offset parent with a reference taken through AddNodeRef, which the caller
// releases. No box or no offset parent gives null with S_OK; the layout leaves BODY, HTML and
// elements without a qualifying ancestor without one.
HRESULT Element::get_offsetParent(IHTMLElement** p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    try {
        const LayoutBox* box = OwnerDocument()->View().Box(this);
        if (box != nullptr && box->offsetParent != nullptr) {
            // The layout stores offset parents as const pointers; the cast lets the element be
            // returned through the non-const interface.
            Element* parent = const_cast<Element*>(box->offsetParent);
            parent->AddNodeRef();
            *p = parent;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Always creates a new Rect. Without a layout box every side is 0; otherwise the box is converted
// by the view's ToClient before it is copied.
HRESULT Element::getBoundingClientRect(IHTMLRect** pRect) {
    if (pRect == nullptr) return E_POINTER;
    *pRect = nullptr;
    try {
        DocumentView& view = OwnerDocument()->View();
        const LayoutBox* box = view.Box(this);
        RECT rect = box != nullptr ? view.ToClient(box->rect) : RECT{};
        return CreateComObject<Rect>(pRect, rect);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Element::put_scrollTop(LONG v) {
    try {
        // Elements other than BODY and the root have no scroll position here, so setting it is
        // accepted and ignored.
        if (!ScrollsDocument()) return S_OK;
        DocumentView& view = OwnerDocument()->View();
        // Only the vertical coordinate changes; the current horizontal scroll is passed back
        // unchanged.
        view.ScrollTo(view.ScrollPosition().x, v);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Element::put_scrollLeft(LONG v) {
    try {
        if (!ScrollsDocument()) return S_OK;
        DocumentView& view = OwnerDocument()->View();
        view.ScrollTo(v, view.ScrollPosition().y);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Element::get_scrollTop(LONG* p) {
    bool document = ScrollsDocument();
    // Metric runs the lambda only when a box exists, so even BODY reports 0 when the view has no
    // box for it.
    return Metric(p, [document](DocumentView& view, const LayoutBox&) {
        return document ? view.ScrollPosition().y : 0;
    });
}

HRESULT Element::get_scrollLeft(LONG* p) {
    bool document = ScrollsDocument();
    return Metric(p, [document](DocumentView& view, const LayoutBox&) {
        return document ? view.ScrollPosition().x : 0;
    });
}

HRESULT Element::get_scrollWidth(LONG* p) {
    bool document = ScrollsDocument();
    return Metric(p, [document](DocumentView& view, const LayoutBox& box) {
        if (document) return view.ScrollExtent().cx;
        // For other elements the scroll size is how far their content reaches. Extent is the box
        // united with all descendants' extents, so a box at left 50 whose content reaches 400
        // reports 350.
        return box.extent.right - box.rect.left;
    });
}

HRESULT Element::get_scrollHeight(LONG* p) {
    bool document = ScrollsDocument();
    return Metric(p, [document](DocumentView& view, const LayoutBox& box) {
        if (document) return view.ScrollExtent().cy;
        return box.extent.bottom - box.rect.top;
    });
}

HRESULT Element::get_clientWidth(LONG* p) {
    bool document = ScrollsDocument();
    return Metric(p, [document](DocumentView& view, const LayoutBox& box) {
        if (document) return view.ClientSize().cx;
        // Inline boxes report 0. Block boxes give their width less the left and right borders, so
        // a box 200 wide with 1-pixel borders gives 198.
        return box.inlineText ? 0 : Width(box.rect) - box.border.left - box.border.right;
    });
}

HRESULT Element::get_clientHeight(LONG* p) {
    bool document = ScrollsDocument();
    return Metric(p, [document](DocumentView& view, const LayoutBox& box) {
        if (document) return view.ClientSize().cy;
        return box.inlineText ? 0 : Height(box.rect) - box.border.top - box.border.bottom;
    });
}

}  // namespace snapvue::html
