/*
 * Shows a document: keeps its layout, scroll position, client edge and mouse state, and fires the
 * document and window events these produce. The view registers itself as an observer of the
 * document for its whole life. Current lays out again only when the layout was invalidated, or
 * when the document's generation or the client size has changed. Viewport coordinates map to
 * layout coordinates by subtracting the client edge and adding the scroll position, and ToClient
 * maps the other way. Mouse actions go through HitTest, MoveTo and Press, which fire events
 * through Fire. Fire makes the event current in the window while both kinds of sinks run.
 */
#include "platform/mshtml/document_view.h"

#include <algorithm>
#include <utility>

#include "platform/mshtml/events.h"
#include "platform/mshtml/window.h"

namespace snapvue::html {

// The document is not owned. The constructor registers the view and the destructor unregisters it,
// so the document never notifies a destroyed view.
DocumentView::DocumentView(Document* document) : m_document(document) {
    m_document->AddObserver(this);
}

DocumentView::~DocumentView() {
    m_document->RemoveObserver(this);
}

void DocumentView::SetViewportSize(LONG width, LONG height) {
    // Negative sizes become 0, and the resize event fires only when the size actually changes.
    SIZE size{std::max<LONG>(0, width), std::max<LONG>(0, height)};
    if (size.cx == m_viewport.cx && size.cy == m_viewport.cy) return;
    m_viewport = size;
    FireWindowEvent(DISPID_HTMLWINDOWEVENTS_ONRESIZE, L"resize");
}

void DocumentView::SetClientEdge(LONG edge) {
    m_edge = std::max<LONG>(0, edge);
}

LONG DocumentView::ClientEdge() const {
    // An edge set through SetClientEdge wins. Otherwise a FRAMESET body gets 0 and anything else,
    // including no body, gets 2.
    if (m_edge) return *m_edge;
    Element* body = m_document->Body();
    return body != nullptr && body->HasTag(L"FRAMESET") ? 0 : 2;
}

SIZE DocumentView::ClientSize() const {
    // The edge is taken off both sides. For example, a 100 by 50 viewport with edge 2 gives 96 by
    // 46, and sizes below 0 become 0.
    LONG edge = ClientEdge();
    return {std::max<LONG>(0, m_viewport.cx - 2 * edge),
            std::max<LONG>(0, m_viewport.cy - 2 * edge)};
}

Layout& DocumentView::Current() {
    SIZE client = ClientSize();
    if (!m_valid || m_generation != m_document->Generation() || client.cx != m_laidOutFor.cx ||
        client.cy != m_laidOutFor.cy) {
        // The flag stays false if Compute throws, so the next call computes again instead of
        // trusting a half-built layout.
        m_valid = false;
        m_layout.Compute(*m_document, client.cx, client.cy, &m_pictures, m_engine);
        m_valid = true;
        m_generation = m_document->Generation();
        m_laidOutFor = client;
        // Resources found missing are requested only after the cache state is fully updated.
        RequestMissing();
    }
    return m_layout;
}

void DocumentView::RequestMissing() {
    MissingResources missing = m_pictures.TakeMissing();
    if (m_requester == nullptr) return;
    // The requester only starts requests: nothing it does reaches this layout.
    for (const std::wstring& href : missing.styleSheets) m_requester->RequestStyleSheet(href);
    for (const std::wstring& source : missing.pictures) m_requester->RequestPicture(source);
}

SIZE DocumentView::ScrollExtent() {
    return Current().Extent();
}

POINT DocumentView::ScrollPosition() {
    SIZE extent = ScrollExtent();
    SIZE client = ClientSize();
    POINT position = m_scroll;
    // The stored scroll is clamped to the range from 0 to extent minus client without being
    // changed. For example, an extent 300 high with a client 100 high allows y from 0 to 200, and
    // content smaller than the client allows only 0.
    position.x = std::clamp<LONG>(position.x, 0, std::max<LONG>(0, extent.cx - client.cx));
    position.y = std::clamp<LONG>(position.y, 0, std::max<LONG>(0, extent.cy - client.cy));
    return position;
}

void DocumentView::ScrollTo(LONG x, LONG y) {
    // Both positions are clamped, so the scroll event fires only when the effective position
    // changes.
    POINT before = ScrollPosition();
    m_scroll = {x, y};
    m_scroll = ScrollPosition();
    if (m_scroll.x != before.x || m_scroll.y != before.y) {
        FireWindowEvent(DISPID_HTMLWINDOWEVENTS_ONSCROLL, L"scroll");
    }
}

const LayoutBox* DocumentView::Box(const Element* element) {
    // An element of another document gets null rather than a box.
    if (element == nullptr || element->OwnerDocument() != m_document) return nullptr;
    return Current().Find(element);
}

// Adds the edge and subtracts the scroll. For example, with edge 2 and scroll y 40, a layout top
// of 100 becomes 62.
RECT DocumentView::ToClient(const RECT& rect) {
    LONG edge = ClientEdge();
    POINT scroll = ScrollPosition();
    LONG dx = edge - scroll.x;
    LONG dy = edge - scroll.y;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

bool DocumentView::FrameViewport(const Element* frame, RECT* rect) {
    // Only FRAME and IFRAME elements that have a layout box give a rectangle.
    if (frame == nullptr || rect == nullptr ||
        !(frame->HasTag(L"FRAME") || frame->HasTag(L"IFRAME"))) {
        return false;
    }
    const LayoutBox* box = Box(frame);
    if (box == nullptr) return false;
    *rect = ToClient(box->rect);
    return true;
}

Element* DocumentView::HitTest(LONG x, LONG y) {
    // Points outside the viewport hit nothing. Inside it, the mapping is the inverse of ToClient.
    if (x < 0 || y < 0 || x >= m_viewport.cx || y >= m_viewport.cy) return nullptr;
    LONG edge = ClientEdge();
    POINT scroll = ScrollPosition();
    Element* hit = Current().HitTest(x - edge + scroll.x, y - edge + scroll.y);
    // The body stands for the whole canvas, below its content too.
    if (hit == nullptr || hit == m_document->DocumentElement()) {
        return m_document->Body() != nullptr ? m_document->Body() : hit;
    }
    return hit;
}

void DocumentView::Fire(bool window, DISPID dispid, const wchar_t* type, Element* source,
                        LONG button, POINT client) {
    // Sinks may drop the last outside reference to the document while it fires.
    ComPtr<IHTMLDocument2> hold(static_cast<IHTMLDocument2*>(m_document));
    POINT screen{client.x + m_screenOrigin.x, client.y + m_screenOrigin.y};
    // Window events carry (0, 0) as both client and screen points.
    if (window) screen = client = {0, 0};
    ComPtr<EventObject> event = MakeComObject<EventObject>(
        type, source != nullptr ? static_cast<IHTMLElement*>(source) : nullptr, button, client,
        screen);
    if (!event) return;
    HtmlWindow& target = m_document->Window();
    // The previous event is put back afterwards, so nested fires restore the outer event.
    ComPtr<IHTMLEventObj> outer = target.SwapEvent(ComPtr<IHTMLEventObj>(event.Get()));
    Variant argument(static_cast<IDispatch*>(event.Get()));
    ConnectionPoint* plain = window ? target.EventPoint(DIID_HTMLWindowEvents)
                                    : m_document->EventPoint(DIID_HTMLDocumentEvents);
    ConnectionPoint* withObject = window ? target.EventPoint(DIID_HTMLWindowEvents2)
                                         : m_document->EventPoint(DIID_HTMLDocumentEvents2);
    // The plain interface gets no arguments, while HTMLDocumentEvents2 and HTMLWindowEvents2 get
    // the event object.
    if (plain != nullptr) plain->Fire(dispid, nullptr, 0);
    if (withObject != nullptr) withObject->Fire(dispid, &argument, 1);
    target.SwapEvent(std::move(outer));
}

void DocumentView::FireDocumentEvent(DISPID dispid, const wchar_t* type, Element* source,
                                     LONG button, POINT client) {
    Fire(false, dispid, type, source, button, client);
}

void DocumentView::FireWindowEvent(DISPID dispid, const wchar_t* type) {
    Fire(true, dispid, type, nullptr, 0, {0, 0});
}

void DocumentView::MoveTo(Element* target, LONG x, LONG y) {
    POINT point{x, y};
    // A repeat of the last point fires nothing, not even mousemove.
    if (m_lastPoint && m_lastPoint->x == x && m_lastPoint->y == y) return;
    m_lastPoint = point;
    if (target != m_hover) {
        Element* left = m_hover;
        // m_hover changes before any event fires, so sinks already see the new target. The keep
        // reference holds the element left behind alive while mouseout fires.
        m_hover = target;
        if (left != nullptr) {
            ComPtr<IHTMLElement> keep(static_cast<IHTMLElement*>(left));
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOUT, L"mouseout", left, 0, point);
        }
        FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOVER, L"mouseover", target, 0, point);
    }
    FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEMOVE, L"mousemove", target, 0, point);
}

HRESULT DocumentView::DeliverMouse(MouseAction action, LONG x, LONG y) {
    // Returns S_FALSE when nothing is hit, such as outside the viewport.
    Element* hit = HitTest(x, y);
    if (hit == nullptr) return S_FALSE;
    // Sinks may edit the tree; the target stays alive for the whole action.
    ComPtr<IHTMLElement> target(static_cast<IHTMLElement*>(hit));
    ComPtr<IHTMLDocument2> hold(static_cast<IHTMLDocument2*>(m_document));
    POINT point{x, y};
    MoveTo(hit, x, y);
    // Move only fires the hover events. The composite actions expand into presses: a double click
    // is down, up, double-down, up, which gives click, then click and dblclick.
    switch (action) {
        case MouseAction::Move:
            break;
        case MouseAction::Click:
            Press(MouseAction::LeftDown, hit, point);
            Press(MouseAction::LeftUp, hit, point);
            break;
        case MouseAction::DoubleClick:
            for (MouseAction step : {MouseAction::LeftDown, MouseAction::LeftUp,
                                     MouseAction::LeftDoubleDown, MouseAction::LeftUp})
                Press(step, hit, point);
            break;
        case MouseAction::RightClick:
            Press(MouseAction::RightDown, hit, point);
            Press(MouseAction::RightUp, hit, point);
            break;
        default:
            Press(action, hit, point);
            break;
    }
    return S_OK;
}

void DocumentView::Press(MouseAction action, Element* hit, POINT point) {
    // m_pressedButton remembers which button went down. mouseup always fires, but click or
    // contextmenu fires only when the matching button was pressed first. For example, RightDown
    // followed by LeftUp fires only mouseup and clears the pressed state.
    switch (action) {
        case MouseAction::LeftDown:
        case MouseAction::LeftDoubleDown:
            m_pressedButton = 1;
            m_doublePress = action == MouseAction::LeftDoubleDown;
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEDOWN, L"mousedown", hit, 1, point);
            break;
        case MouseAction::RightDown:
            m_pressedButton = 2;
            m_doublePress = false;
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEDOWN, L"mousedown", hit, 2, point);
            break;
        case MouseAction::LeftUp: {
            const bool pressed = std::exchange(m_pressedButton, 0) == 1;
            const bool twice = std::exchange(m_doublePress, false);
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEUP, L"mouseup", hit, 1, point);
            if (!pressed) break;
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONCLICK, L"click", hit, 0, point);
            // Only a press that came as LeftDoubleDown adds dblclick.
            if (twice)
                FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONDBLCLICK, L"dblclick", hit, 0, point);
            break;
        }
        case MouseAction::RightUp: {
            const bool pressed = std::exchange(m_pressedButton, 0) == 2;
            m_doublePress = false;
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONMOUSEUP, L"mouseup", hit, 2, point);
            if (!pressed) break;
            FireDocumentEvent(DISPID_HTMLDOCUMENTEVENTS_ONCONTEXTMENU, L"contextmenu", hit, 2,
                              point);
            // The handler is held by the ComPtr for the length of the call. If there is no
            // handler, or it returns anything but S_OK, m_defaultMenus is incremented.
            ComPtr<IDocHostUIHandler> handler(m_document->UIHandler());
            POINT screen{point.x + m_screenOrigin.x, point.y + m_screenOrigin.y};
            if (!handler || handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &screen, nullptr,
                                                     static_cast<IHTMLElement*>(hit)) != S_OK) {
                ++m_defaultMenus;
            }
            break;
        }
        default:
            break;
    }
}

void DocumentView::SetPicture(const std::wstring& src, const unsigned char* bytes, size_t size) {
    std::shared_ptr<Picture> picture = Picture::Decode(bytes, size);
    // Bytes that do not decode are dropped and do not invalidate the layout.
    if (!picture) return;
    m_pictures.Set(src, std::move(picture));
    // Clearing the flag makes the next Current lay out again with the new picture.
    m_valid = false;
}

void DocumentView::SetStyleSheet(const std::wstring& href, std::string text) {
    m_pictures.SetStyleSheet(href, std::move(text));
    m_valid = false;
}

void DocumentView::SetLayoutEngine(LayoutEngine engine) {
    // Setting the same engine again keeps the cached layout.
    if (engine == m_engine) return;
    m_engine = engine;
    m_valid = false;
}

// Paints the viewport with its top-left corner at (x, y). cairo_save and cairo_restore undo the
// two clips. The layout is drawn offset by the edge minus the scroll, inside the client rectangle.
void DocumentView::Paint(cairo_t* cairo, int x, int y) {
    if (cairo == nullptr) return;
    Layout& layout = Current();
    LONG edge = ClientEdge();
    POINT scroll = ScrollPosition();
    SIZE client = ClientSize();
    cairo_save(cairo);
    cairo_rectangle(cairo, x, y, m_viewport.cx, m_viewport.cy);
    cairo_clip(cairo);
    if (edge > 0) {
        // The sunken client edge: dark top and left, light bottom and right.
        cairo_set_source_rgb(cairo, 0.5, 0.5, 0.5);
        // The light rectangle starts edge pixels in, leaving the gray strip only at the top and
        // left.
        cairo_paint(cairo);
        cairo_set_source_rgb(cairo, 0.89, 0.89, 0.89);
        cairo_rectangle(cairo, x + edge, y + edge, m_viewport.cx - edge, m_viewport.cy - edge);
        cairo_fill(cairo);
    }
    RECT clip{x + edge, y + edge, x + edge + client.cx, y + edge + client.cy};
    cairo_rectangle(cairo, clip.left, clip.top, client.cx, client.cy);
    cairo_clip(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    layout.Paint(cairo, x + edge - scroll.x, y + edge - scroll.y, clip);
    cairo_restore(cairo);
}

void DocumentView::OnNodeDestroyed(Node* node) {
    // Clearing the hover stops MoveTo from firing mouseout on a destroyed element.
    if (node == m_hover) m_hover = nullptr;
}

}  // namespace snapvue::html
