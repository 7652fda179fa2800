// The engine's layout: a small deterministic box model that gives every displayed element a
// rectangle. Its rules, all of them:
//
// Coordinates. Boxes are in document coordinates: (0, 0) is the top left corner of the content
// area, which is the window's viewport less the document's client edge on every side (2 px by
// default; 0 for a frameset document). Client coordinates (getBoundingClientRect, events,
// elementFromPoint) are document coordinates + client edge - scroll position.
//
// Style. Only the STYLE attribute counts (no style sheets), plus the element defaults below.
// Lengths are numbers with an optional "px" (quirks mode accepts bare numbers) or percentages;
// other units are ignored. The properties read: display (none, block, inline), position
// (absolute), top, left, width, height, z-index. WIDTH and HEIGHT attributes (numbers or
// percentages) count for IMG, IFRAME, OBJECT, APPLET, EMBED, TABLE, TD, TH, HR, INPUT; the
// style wins over them. Percent widths are of the containing block's width, percent heights of
// the content area's height.
//
// Kinds. Not displayed (no box, nor for anything inside): display:none, HEAD, TITLE, META, LINK,
// STYLE, SCRIPT, BASE, NOSCRIPT (the engine behaves as a browser running scripts would), PARAM,
// TEMPLATE, NOFRAMES, COL, COLGROUP, INPUT type=hidden, and every element outside the BODY or
// FRAMESET. Blocks: HTML, BODY, DIV, P, H1-H6, UL, OL, LI, DL, DT, DD, PRE, BLOCKQUOTE, CENTER,
// FORM, HR, ADDRESS, FIELDSET, LEGEND, CAPTION, TABLE, THEAD, TBODY, TFOOT, TR, TD, TH, MENU,
// DIR and the HTML5 sectioning elements. Replaced inline boxes with their own size: IMG
// (default 100 x 100), INPUT (160 x 22; checkbox and radio 13 x 13), SELECT (120 x 22),
// TEXTAREA (160 x 48), BUTTON (its text width + 16 x 22), OBJECT, APPLET and EMBED (150 x 150),
// IFRAME (300 x 150). Everything else is inline. No margins, borders or padding anywhere (HR is
// 2 px high).
//
// Blocks stack from the top of their container, as wide as its content (or their own width);
// their height is their own or their content's. Inline content flows in lines: a word is 8 px
// per character and 16 px high, blanks between words are one 8 px space, a replaced box is one
// unit; a unit that does not fit the rest of the line starts a new line (a line always takes at
// least one unit); BR ends a line; a line is as high as its highest unit (at least 16 px) and
// units sit at its top. An inline element's box is the bounding box of what it holds (an empty
// one is 0 wide and 16 high at its position). A block inside an inline element ends the line.
//
// Tables are a simple grid: TABLE, row groups and CAPTION stack like blocks; a TR puts its TD
// and TH side by side: cells with a width get it, the others share the rest equally (the last
// takes the remainder), COLSPAN is ignored; a row is as high as its highest cell (or its own
// height) and every cell takes the row's height.
//
// Absolutely positioned boxes (position:absolute) take no space in the flow; they sit at their
// left and top within the nearest absolutely positioned ancestor, else the document; a missing
// left or top keeps the place the box would have had in the flow. Their width is their own, a
// replaced box's, or that of their content; their height their own or their content's.
//
// Framesets divide their rectangle (a top FRAMESET: the whole content area) by ROWS and COLS,
// each a comma list of sizes: pixels, percentages of the rectangle, and "*" or "n*" shares. Pixel
// and percentage sizes are taken first (clipped to what is left), the rest goes to the shares
// by weight (the last share takes the remainder); without shares the last size takes whatever
// is left over or missing. A missing list is one size "*". Cells go row by row to the FRAME and
// FRAMESET children in order; a nested FRAMESET divides its cell; children beyond the cells
// get no box. Frame borders take no space.
//
// A FRAME or IFRAME element shows its document in its box (its frame viewport); the document
// shown there has its own viewport size and scroll position.
//
// AREA elements get the bounding box of their COORDS (rect, circle or poly) placed on the first
// IMG whose USEMAP names their MAP, and lie above that image; without one they have no box.
//
// The scroll extent of the document is the larger of the content area and the bottom right
// corner of every box. BODY and HTML are as wide as the content area and as high as the larger
// of it and their content.
//
// Hit testing: among the boxes containing a point (left and top edges inside, right and bottom
// outside), boxes in or below an absolutely positioned element lie above the flow (a higher
// z-index above a lower one); otherwise the later element in source order is on top.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/base/wintypes.h"

namespace snapvue::html {

class Document;
class Element;

// Per-element metrics the layout fixes.
inline constexpr LONG kCharWidth = 8;
inline constexpr LONG kLineHeight = 16;

struct LayoutBox {
    RECT rect{};              // border box, document coordinates
    RECT extent{};            // rect and every descendant's box (for scrollWidth/Height)
    bool positioned = false;  // in or below an absolutely positioned element
    LONG zIndex = 0;          // of the nearest absolutely positioned element (itself included)
    bool inlineText = false;  // a non-replaced inline element (client size 0)
    const Element* offsetParent = nullptr;
    size_t order = 0;  // source order among laid-out elements
};

class Layout {
public:
    // Lays out the document for a content area of width x height (negative counts as 0).
    // Never fails (std::bad_alloc escapes to the caller's guard).
    void Compute(Document& document, LONG width, LONG height);

    // The element's box; null when it has none (not displayed, outside the tree).
    const LayoutBox* Find(const Element* element) const;
    // The document's scroll extent (at least the content area).
    SIZE Extent() const { return m_extent; }
    // The topmost element at a point in document coordinates; null when no box holds it.
    Element* HitTest(LONG x, LONG y) const;

private:
    std::unordered_map<const Element*, LayoutBox> m_boxes;
    std::vector<Element*> m_elements;  // laid-out elements in source order
    SIZE m_extent{};

    friend class LayoutBuilder;
};

}  // namespace snapvue::html
