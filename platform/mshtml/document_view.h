// How a document is shown: its viewport, client edge, scroll position and screen origin, the
// layout computed for them (layout.h; lazily, on the first query after the tree, an attribute,
// a text or the viewport changed), hit testing, HTML events and synthetic mouse input.
//
// Events (events.h), in the order a browser fires them:
//   a mouse action at a point that differs from the last one (or the first action) starts with
//     onmouseout (source: the element left, when there was one) and onmouseover (the element
//     entered) when the element under the point changed, then onmousemove;
//   Move: only that;
//   LeftDown (a button-down message): onmousedown (button 1); LeftDoubleDown (the second press
//     of a double click) likewise;
//   LeftUp: onmouseup (button 1), then, when this document saw the press, onclick and, after a
//     LeftDoubleDown, ondblclick;
//   RightDown: onmousedown (button 2);
//   RightUp: onmouseup (button 2), then, when this document saw the press, oncontextmenu
//     (button 2) and the document's IDocHostUIHandler (ICustomDoc) is asked
//     ShowContextMenu(CONTEXT_MENU_DEFAULT, screen point, null, source element); when there is
//     none or it does not answer S_OK, the engine would show its own menu, which is only counted
//     (DefaultContextMenus);
//   Click, DoubleClick and RightClick are the whole gestures: LeftDown + LeftUp; Click, then
//     LeftDoubleDown + LeftUp (the order of a double click's messages); RightDown + RightUp.
// Button is 0 in every other event. Document events go to both document event interfaces;
// onscroll (a scroll position changed) and onresize (the viewport size changed) go to the
// window's. window.event holds the event object during each call and is null otherwise
// (nested firings restore the outer event).
//
// Used on the document's thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/mshtml/document.h"
#include "platform/mshtml/layout.h"
#include "platform/mshtml/resource_requester.h"

namespace snapvue::html {

enum class MouseAction {
    Move,
    Click,
    DoubleClick,
    RightClick,
    LeftDown,
    LeftDoubleDown,
    LeftUp,
    RightDown,
    RightUp,
};

class DocumentView final : public DocumentObserver {
public:
    // The size of a window when nobody set one.
    static constexpr SIZE kDefaultViewport{800, 600};

    explicit DocumentView(Document* document);
    ~DocumentView() override;
    DocumentView(const DocumentView&) = delete;
    DocumentView& operator=(const DocumentView&) = delete;

    // The size of the window showing the document (negative sizes count as 0); fires onresize
    // when it changes.
    void SetViewportSize(LONG width, LONG height);
    SIZE ViewportSize() const { return m_viewport; }
    // The screen position of the window's top left corner: screen = client + origin.
    void SetScreenOrigin(POINT origin) { m_screenOrigin = origin; }
    POINT ScreenOrigin() const { return m_screenOrigin; }
    // The inset of the content on every side (negative counts as 0). Until set: 2, or 0 for a
    // document whose body is a FRAMESET.
    void SetClientEdge(LONG edge);
    LONG ClientEdge() const;
    // The viewport less the client edges.
    SIZE ClientSize() const;

    // The scroll position, within 0 .. extent - client size.
    POINT ScrollPosition();
    // The scroll extent of the content (at least the client size).
    SIZE ScrollExtent();
    // Scrolls to (x, y) clamped to the scrollable range; fires onscroll when the position
    // changed. Never fails.
    void ScrollTo(LONG x, LONG y);

    // The element's box (document coordinates); null when it has none.
    const LayoutBox* Box(const Element* element);
    // A rectangle of document coordinates in client coordinates.
    RECT ToClient(const RECT& rect);
    // The rectangle, in client coordinates, in which a FRAME or IFRAME element shows its
    // document. False (rect untouched) for other elements, null, or a frame without a box.
    bool FrameViewport(const Element* frame, RECT* rect);
    // The topmost element at a client point (see layout.h); the BODY (or FRAMESET) when no
    // other box is there; null outside the viewport.
    Element* HitTest(LONG x, LONG y);

    // A synthetic mouse action at a client point. S_FALSE (nothing fired) for a point outside
    // the viewport or a document without elements; S_OK otherwise.
    HRESULT DeliverMouse(MouseAction action, LONG x, LONG y);
    // A picture an image of the document loaded (src as the IMG's SRC attribute is written);
    // bytes that are no image are ignored. The layout follows on its next query.
    void SetPicture(const std::wstring& src, const unsigned char* bytes, size_t size);
    // The text of a style sheet a LINK or an @import rule of the document loaded (href as
    // written; UTF-8). The layout follows on its next query.
    void SetStyleSheet(const std::wstring& href, std::string text);
    // Who is told, after each layout, of the pictures and style sheets the layout wanted and
    // the view does not hold yet (null: nobody; what was missing is then forgotten). The
    // requester must outlive its registration.
    void SetResourceRequester(ResourceRequester* requester) { m_requester = requester; }
    // Paints the viewport (client edge, background and the document at its scroll position)
    // with the window's top left corner at (x, y) of the target. Frames are not included:
    // their own views paint into the rectangles FrameViewport gives.
    void Paint(cairo_t* cairo, int x, int y);
    // Which engine lays the document out (the flow engine unless changed).
    void SetLayoutEngine(LayoutEngine engine);

    // Right clicks whose menu no UI handler took.
    size_t DefaultContextMenus() const { return m_defaultMenus; }

    // Fires a document event at source with window.event set; a window event (source null).
    void FireDocumentEvent(DISPID dispid, const wchar_t* type, Element* source, LONG button,
                           POINT client);
    void FireWindowEvent(DISPID dispid, const wchar_t* type);

    // DocumentObserver
    void OnTreeChanged(Node*) override {}
    void OnNodeDestroyed(Node* node) override;

private:
    Layout& Current();
    void RequestMissing();
    void Fire(bool window, DISPID dispid, const wchar_t* type, Element* source, LONG button,
              POINT client);
    void MoveTo(Element* target, LONG x, LONG y);
    // One press or release at point; hit is the element there.
    void Press(MouseAction action, Element* hit, POINT point);

    Document* m_document;
    SIZE m_viewport = kDefaultViewport;
    POINT m_screenOrigin{0, 0};
    std::optional<LONG> m_edge;
    POINT m_scroll{0, 0};
    Layout m_layout;
    PictureStore m_pictures;
    LayoutEngine m_engine = LayoutEngine::Flow;
    bool m_valid = false;
    uint64_t m_generation = 0;
    SIZE m_laidOutFor{-1, -1};
    ResourceRequester* m_requester = nullptr;
    Element* m_hover = nullptr;  // weak: cleared when the element is destroyed
    std::optional<POINT> m_lastPoint;
    size_t m_defaultMenus = 0;
    // The button of the press this document saw last (0: none), and whether it was a double
    // click's second press; the release that follows completes the gesture.
    LONG m_pressedButton = 0;
    bool m_doublePress = false;
};

}  // namespace snapvue::html
