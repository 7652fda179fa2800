/*
 * Keeps a list of marks, each an element or a frame window plus the element hosting its frame.
 * Each mark is drawn as four bar DIVs appended to its document's body, and the bars are removed
 * again by their id. Highlight and ResetAndHighlight add a mark and draw with scrolling,
 * RedrawHighlights redraws without scrolling, and ResetHighlights empties the list. Colour, pen
 * width, the enabled flag and the z-index come from the IRegObject settings. After bars are
 * removed, m_repaintWindow is invalidated; the flash image is a separate overlay tracked by
 * m_flashAnchor.
 */
#include "highlight/highlight_painter.h"

#include <cwctype>

#include "document/placeholders.h"
#include "platform/com/bstr.h"
#include "platform/com/query_as.h"
#include "platform/com/variant.h"
#include "platform/win/trace.h"

namespace snapvue {

namespace {

// The lengths are compared first, then each character after towupper, so "body" equals "BODY".
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

// False for a null element or a failed get_tagName.
bool TagIs(IHTMLElement* element, const wchar_t* tag) {
    Bstr name;
    return element != nullptr && SUCCEEDED(element->get_tagName(name.Out())) &&
           EqualsNoCase(BstrView(name.Get()), tag);
}

ComPtr<IHTMLElement> BodyOf(IHTMLDocument2* document) {
    ComPtr<IHTMLElement> body;
    if (document != nullptr) document->get_body(body.GetAddressOf());
    return body;
}

// scrollLeft, scrollTop, clientWidth and clientHeight of body.
bool VisibleArea(IHTMLElement* body, MarkRect* area) {
    ComPtr<IHTMLElement2> body2 = QueryAs<IHTMLElement2>(body);
    return body2 && SUCCEEDED(body2->get_scrollLeft(&area->x)) &&
           SUCCEEDED(body2->get_scrollTop(&area->y)) &&
           SUCCEEDED(body2->get_clientWidth(&area->width)) &&
           SUCCEEDED(body2->get_clientHeight(&area->height));
}

// Left and top relative to the viewport, not the document.
bool BoundingRect(IHTMLElement2* element, LONG* left, LONG* top) {
    ComPtr<IHTMLRect> rect;
    return element != nullptr && SUCCEEDED(element->getBoundingClientRect(rect.GetAddressOf())) &&
           rect && SUCCEEDED(rect->get_left(left)) && SUCCEEDED(rect->get_top(top));
}

// The first image of document whose useMap names the map that holds area.
ComPtr<IHTMLElement> ImageUsingMapOf(IHTMLElement* area, IHTMLDocument2* document) {
    // The area's parent must be a MAP with a non-empty name.
    ComPtr<IHTMLElement> parent;
    if (FAILED(area->get_parentElement(parent.GetAddressOf())) || !parent) return nullptr;
    ComPtr<IHTMLMapElement> map = QueryAs<IHTMLMapElement>(parent.Get());
    Bstr mapName;
    if (!map || FAILED(map->get_name(mapName.Out())) || SysStringLen(mapName.Get()) == 0)
        return nullptr;
    ComPtr<IHTMLElementCollection> images;
    LONG count = 0;
    if (document == nullptr || FAILED(document->get_images(images.GetAddressOf())) || !images ||
        FAILED(images->get_length(&count)))
        return nullptr;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        if (FAILED(images->item(Variant(i), Variant(), item.GetAddressOf())) || !item) continue;
        ComPtr<IHTMLImgElement> image = QueryAs<IHTMLImgElement>(item.Get());
        Bstr useMap;
        // The match is by substring, so a useMap of "#nav" matches the map named "nav".
        if (image && SUCCEEDED(image->get_useMap(useMap.Out())) &&
            BstrView(useMap.Get()).find(BstrView(mapName.Get())) != std::wstring_view::npos)
            return QueryAs<IHTMLElement>(item.Get());
    }
    return nullptr;
}

// Only a VT_I4 result counts; any other type, or a failed call, leaves *value unchanged and
// returns false.
bool ReadInteger(IRegObject* settings, const wchar_t* name, LONG* value) {
    Variant result;
    if (FAILED(settings->GetValueByName(Bstr(name).Get(), result.Out())) || result.vt != VT_I4)
        return false;
    *value = result.lVal;
    return true;
}

bool ScreenRect(HWND hwnd, RECT* rect) {
    return GetWindowRect(hwnd, rect) != FALSE;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// True only for a non-empty overlap; rectangles that merely touch (a.right == b.left) give false.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

}  // namespace

ComPtr<IHTMLDocument2> DocumentOfElement(IHTMLElement* element) {
    ComPtr<IDispatch> document;
    if (element == nullptr || FAILED(element->get_document(document.GetAddressOf())) || !document)
        return nullptr;
    return QueryAs<IHTMLDocument2>(document.Get());
}

// The all collection is fetched again on each pass because clearing outerHTML takes the element
// out of the document. item(id, 0) returns the first element left with that id. The loop ends when
// none is left or any call fails.
void RemoveElementsById(IHTMLDocument2* document, const wchar_t* id) {
    if (document == nullptr) return;
    for (;;) {
        ComPtr<IHTMLElementCollection> all;
        if (FAILED(document->get_all(all.GetAddressOf())) || !all) return;
        ComPtr<IDispatch> found;
        if (FAILED(all->item(Variant(id), Variant(static_cast<LONG>(0)), found.GetAddressOf())) ||
            !found)
            return;
        ComPtr<IHTMLElement> element = QueryAs<IHTMLElement>(found.Get());
        if (!element || FAILED(element->put_outerHTML(Bstr(L"").Get()))) return;
    }
}

// For null, returns E_FAIL and keeps the stored source; otherwise the values are read at once.
HRESULT HighlightPainter::SetSettingsSource(IRegObject* settings) {
    if (settings == nullptr) return E_FAIL;
    m_settings = settings;
    return ReloadSettings();
}

// Each setting that is missing or not VT_I4 keeps its previous value, except HighlightZIndex,
// which falls back to 100.
HRESULT HighlightPainter::ReloadSettings() {
    if (!m_settings) return S_OK;
    LONG value = 0;
    if (ReadInteger(m_settings.Get(), L"PenColor", &value)) m_penColour = static_cast<DWORD>(value);
    if (ReadInteger(m_settings.Get(), L"PenColor2", &value))
        m_specialPenColour = static_cast<DWORD>(value);
    if (ReadInteger(m_settings.Get(), L"PenWidth", &value)) m_penWidth = value;
    if (ReadInteger(m_settings.Get(), L"MakeHighlight", &value)) m_enabled = value != 0;
    m_zIndex = ReadInteger(m_settings.Get(), L"HighlightZIndex", &value) ? value : 100;
    return S_OK;
}

// Deletes the bars in each mark's document but leaves m_marks unchanged. A mark that is neither an
// element nor a window returns E_FAIL at once, which skips later marks, the invalidation and the
// scroll reset.
HRESULT HighlightPainter::RemoveOverlays() {
    for (const Mark& mark : m_marks) {
        ComPtr<IHTMLDocument2> document;
        if (ComPtr<IHTMLElement> element = QueryAs<IHTMLElement>(mark.object.Get())) {
            document = DocumentOfElement(element.Get());
        } else if (ComPtr<IHTMLWindow2> window = QueryAs<IHTMLWindow2>(mark.object.Get())) {
            window->get_document(document.GetAddressOf());
        } else {
            return E_FAIL;
        }
        RemoveElementsById(document.Get(), kHighlightElementId);
    }
    if (m_repaintWindow != nullptr) InvalidateRect(m_repaintWindow, nullptr, FALSE);
    // -1 is the last-scroll value that ScrollIntoView falls back on when it cannot read the
    // visible area.
    m_lastScrollTop = -1;
    m_lastScrollLeft = -1;
    return S_OK;
}

// Keeps one window whose invalidation covers every marked frame. The first call stores frameHwnd.
// Later calls walk up from frameHwnd: an ancestor that wholly contains the stored window replaces
// it, while one inside the stored window, equal to it, or with an unreadable rect keeps it.
// Example: stored (0,0,100,100) and a parent at (0,0,500,500) give an overlap equal to the stored
// window, so the parent takes over. With no related ancestor the window is cleared.
HRESULT HighlightPainter::ChooseRepaintWindow(HWND frameHwnd) {
    if (frameHwnd == nullptr || !IsWindow(frameHwnd)) return E_FAIL;
    if (m_repaintWindow == nullptr) {
        m_repaintWindow = frameHwnd;
        return S_OK;
    }
    for (HWND w = frameHwnd; w != nullptr; w = GetParent(w)) {
        if (w == m_repaintWindow) return S_OK;
        RECT mine{}, stored{}, common{};
        if (!ScreenRect(w, &mine) || !ScreenRect(m_repaintWindow, &stored) ||
            SameRect(mine, stored))
            return S_OK;
        if (Intersect(mine, stored, &common)) {
            if (SameRect(common, stored)) {
                m_repaintWindow = w;
                return S_OK;
            }
            if (SameRect(common, mine)) return S_OK;
        }
    }
    m_repaintWindow = nullptr;
    return E_FAIL;
}

HRESULT HighlightPainter::Highlight(HWND frameHwnd, IHTMLElement* element,
                                    IHTMLWindow2* frameWindow, IHTMLElement2* frameHost,
                                    bool useSpecialColour) {
    if (!m_enabled) return S_OK;
    // DrawAll paints every mark in m_currentColour, so choosing the special colour here repaints
    // the earlier marks in it as well.
    m_currentColour = useSpecialColour ? m_specialPenColour : m_penColour;
    RemoveOverlays();
    if (FAILED(ChooseRepaintWindow(frameHwnd))) return E_FAIL;
    IUnknown* target =
        element != nullptr ? static_cast<IUnknown*>(element) : static_cast<IUnknown*>(frameWindow);
    // The IUnknown query gives the object's COM identity. Marks are appended without a duplicate
    // check, so highlighting the same object twice draws it twice.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(target);
    if (!identity) return E_FAIL;
    m_marks.push_back(Mark{identity, ComPtr<IHTMLElement2>(frameHost)});
    return DrawAll(true);
}

HRESULT HighlightPainter::ResetAndHighlight(HWND frameHwnd, IHTMLElement* element,
                                            IHTMLWindow2* frameWindow, IHTMLElement2* frameHost) {
    ResetHighlights();
    return Highlight(frameHwnd, element, frameWindow, frameHost, false);
}

// While disabled, the marks are kept.
HRESULT HighlightPainter::ResetHighlights() {
    if (!m_enabled || m_marks.empty()) return S_OK;
    RemoveOverlays();
    m_marks.clear();
    m_repaintWindow = nullptr;
    m_flashAnchor = nullptr;
    return S_OK;
}

// The result of DrawAll is ignored; this always returns S_OK.
HRESULT HighlightPainter::RedrawHighlights() {
    if (!m_enabled) return S_OK;
    RemoveOverlays();
    DrawAll(false);
    return S_OK;
}

// A failing mark makes the result E_FAIL, but the remaining marks are still drawn. A mark that is
// neither an element nor a window counts as a failure.
HRESULT HighlightPainter::DrawAll(bool scroll) {
    HRESULT result = S_OK;
    // Drawing may scroll, and a scroll event may ask for a redraw: walk a copy.
    const std::vector<Mark> marks = m_marks;
    for (const Mark& mark : marks) {
        HRESULT hr = E_FAIL;
        if (ComPtr<IHTMLElement> element = QueryAs<IHTMLElement>(mark.object.Get())) {
            hr = DrawElement(element.Get(), mark.frameHost.Get(), scroll);
        } else if (ComPtr<IHTMLWindow2> window = QueryAs<IHTMLWindow2>(mark.object.Get())) {
            hr = DrawWindow(window.Get());
        }
        if (FAILED(hr)) result = E_FAIL;
    }
    return result;
}

HRESULT HighlightPainter::DrawElement(IHTMLElement* element, IHTMLElement2* frameHost,
                                      bool scroll) {
    MarkRect rect;
    ComPtr<IHTMLElement> body;
    if (FAILED(ElementRect(element, frameHost, scroll, &rect, &body))) return E_FAIL;
    return DrawFrame(rect, body.Get(), true);
}

HRESULT HighlightPainter::DrawWindow(IHTMLWindow2* window) {
    ComPtr<IHTMLDocument2> document;
    if (FAILED(window->get_document(document.GetAddressOf())) || !document) return E_FAIL;
    ComPtr<IHTMLElement> body = BodyOf(document.Get());
    if (!body) return E_FAIL;
    // A window mark frames the visible area along its inner edges (outside false), so the bars
    // stay within the viewport.
    if (!TagIs(body.Get(), L"BODY")) return S_OK;  // a frameset holds no marks
    MarkRect area;
    if (!VisibleArea(body.Get(), &area)) return E_FAIL;
    return DrawFrame(area, body.Get(), false);
}

HRESULT HighlightPainter::DrawFrame(MarkRect rect, IHTMLElement* body, bool outside) {
    // Sizes that cannot be read stay 0, which turns clipping off in FrameBars.
    LONG scrollWidth = 0, scrollHeight = 0;
    if (ComPtr<IHTMLElement2> body2 = QueryAs<IHTMLElement2>(body)) {
        if (FAILED(body2->get_scrollWidth(&scrollWidth))) scrollWidth = 0;
        if (FAILED(body2->get_scrollHeight(&scrollHeight))) scrollHeight = 0;
    }
    const Bstr where(L"beforeEnd");
    for (const MarkRect& bar : FrameBars(rect, m_penWidth, outside, scrollWidth, scrollHeight)) {
        const Bstr markup(BarMarkup(bar, m_currentColour, m_zIndex));
        // Stops at the first failed insert; bars already inserted stay in the document.
        if (FAILED(body->insertAdjacentHTML(where.Get(), markup.Get()))) return E_FAIL;
    }
    return S_OK;
}

// The size comes from offsetWidth and offsetHeight. For an AREA, the image using its map becomes
// the target. When the target supports IHTMLElement2, the position is its viewport rect plus the
// body's scroll offset. Otherwise it is the sum of offsets up the offsetParent chain.
HRESULT HighlightPainter::ElementRect(IHTMLElement* element, IHTMLElement2* frameHost, bool scroll,
                                      MarkRect* rect, ComPtr<IHTMLElement>* body) {
    *rect = MarkRect{};
    *body = nullptr;
    if (element == nullptr) return E_FAIL;
    ComPtr<IHTMLElement> target(element);
    if (FAILED(element->get_offsetWidth(&rect->width)) ||
        FAILED(element->get_offsetHeight(&rect->height)))
        return E_FAIL;
    ComPtr<IHTMLDocument2> document = DocumentOfElement(element);
    if (TagIs(element, L"AREA")) {
        element->get_offsetLeft(&rect->x);
        element->get_offsetTop(&rect->y);
        target = ImageUsingMapOf(element, document.Get());
        if (!target) return E_FAIL;
    }
    *body = BodyOf(document.Get());
    if (ComPtr<IHTMLElement2> target2 = QueryAs<IHTMLElement2>(target.Get())) {
        ComPtr<IHTMLElement2> body2 = QueryAs<IHTMLElement2>(body->Get());
        LONG left = 0, top = 0, scrollTop = 0, scrollLeft = 0;
        if (!body2 || !BoundingRect(target2.Get(), &left, &top) ||
            FAILED(body2->get_scrollTop(&scrollTop)) ||
            FAILED(body2->get_scrollLeft(&scrollLeft))) {
            *rect = MarkRect{-1, -1, 0, 0};
            return E_FAIL;
        }
        // Example: a bounding top of 40 with scrollTop 300 gives y 340, then 338 for the top
        // document after the edge inset.
        rect->y = top + scrollTop;
        rect->x = left + scrollLeft;
        // The browser insets a document's content by a two-pixel client edge.
        if (frameHost == nullptr) {
            rect->x -= 2;
            rect->y -= 2;
        } else {
            LONG hostLeft = 0, hostTop = 0;
            if (BoundingRect(frameHost, &hostLeft, &hostTop)) {
                // For a frame, the inset is subtracted only when the host's own bounding top or
                // left is neither 0 nor 2.
                if (hostTop != 0 && hostTop != 2) rect->y -= 2;
                if (hostLeft != 0 && hostLeft != 2) rect->x -= 2;
            }
        }
    } else {
        // The loop ends when offsetParent returns null, which makes e empty, or when the call
        // fails.
        for (ComPtr<IHTMLElement> e = target; e;) {
            LONG left = 0, top = 0;
            e->get_offsetLeft(&left);
            e->get_offsetTop(&top);
            rect->x += left;
            rect->y += top;
            ComPtr<IHTMLElement> parent;
            if (FAILED(e->get_offsetParent(parent.GetAddressOf()))) break;
            e = parent;
        }
    }
    // Zero-size, for example hidden, elements get no marks, and a frameset body is refused.
    if (rect->width == 0 || rect->height == 0) return E_FAIL;
    if (!*body || !TagIs(body->Get(), L"BODY")) return E_FAIL;
    if (scroll) ScrollIntoView(element, body->Get(), *rect);
    return S_OK;
}

// On each axis: an element larger than the viewport is scrolled so that its start minus the pen
// width is at the edge. One partly out of view is centred, and one already in view keeps the
// current scroll. Example: y 900 and height 100 in a 600-high viewport at 0 give newTop = 900 -
// (600-100)/2 = 650. When the area is unreadable, the last scroll set here is used, and scrolling
// happens only when the element starts above it.
void HighlightPainter::ScrollIntoView(IHTMLElement* element, IHTMLElement* body,
                                      const MarkRect& rect) {
    MarkRect area;
    LONG newTop = 0, newLeft = 0;
    bool needed = false;
    if (VisibleArea(body, &area)) {
        auto axis = [&](LONG start, LONG size, LONG scrolled, LONG visible) {
            if (visible < size) {
                needed = true;
                return start - m_penWidth;
            }
            if (start < scrolled || scrolled + visible < start + size) {
                needed = true;
                return start - (visible - size) / 2;
            }
            return scrolled;
        };
        newTop = axis(rect.y, rect.height, area.y, area.height);
        newLeft = axis(rect.x, rect.width, area.x, area.width);
    } else {
        newTop = m_lastScrollTop;
        newLeft = m_lastScrollLeft;
        if (rect.y - m_penWidth < m_lastScrollTop) {
            newTop = rect.y - m_penWidth;
            needed = true;
        }
        if (rect.x - m_penWidth < m_lastScrollLeft) {
            newLeft = rect.x - m_penWidth;
            needed = true;
        }
    }
    if (!needed) return;
    ComPtr<IHTMLDocument2> document = DocumentOfElement(element);
    ComPtr<IHTMLWindow2> window;
    if (!document || FAILED(document->get_parentWindow(window.GetAddressOf())) || !window) return;
    // The scroll event the document fires must not redraw while marks are being drawn.
    const bool enabled = m_enabled;
    m_enabled = false;
    window->scrollTo(newLeft, newTop);
    // These are remembered for the fallback above.
    m_lastScrollTop = newTop;
    m_lastScrollLeft = newLeft;
    m_enabled = enabled;
}

// Only one flash exists at a time: the previous one is removed first. ElementRect scrolls the
// element into view. The anchor is kept so RemoveFlash can find the image's document.
HRESULT HighlightPainter::Flash(HWND frameHwnd, IHTMLElement* element, IHTMLElement2* frameHost) {
    RemoveFlash();
    if (element == nullptr || FAILED(ChooseRepaintWindow(frameHwnd))) return E_FAIL;
    MarkRect rect;
    ComPtr<IHTMLElement> body;
    if (FAILED(ElementRect(element, frameHost, true, &rect, &body))) return E_FAIL;
    const Bstr markup(FlashMarkup(rect, ResourceUrl(L"FLASH")));
    if (FAILED(body->insertAdjacentHTML(Bstr(L"beforeEnd").Get(), markup.Get()))) return E_FAIL;
    m_flashAnchor = element;
    return S_OK;
}

HRESULT HighlightPainter::RemoveFlash() {
    if (!m_flashAnchor) return S_OK;
    RemoveElementsById(DocumentOfElement(m_flashAnchor.Get()).Get(), kFlashElementId);
    m_flashAnchor = nullptr;
    return S_OK;
}

// A bar's id beeps and returns true. Any other id removes the flash, and true is returned only for
// the flash image's own id.
bool HighlightPainter::IsOverlayElement(std::wstring_view elementId) {
    if (elementId == kHighlightElementId) {
        MessageBeep(0);
        return true;
    }
    RemoveFlash();
    return elementId == kFlashElementId;
}

}  // namespace snapvue
