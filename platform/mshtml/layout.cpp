/*
 * Computes a rectangle for each displayed element of a document from its tags, a few attributes
 * and its inline style, using a fixed character width and line height for a given viewport.
 * Layout::Compute clears the previous result and runs a LayoutBuilder: Run lays out BODY as a
 * block or divides a frameset, FlowChildren breaks text into word atoms that EndLine places on
 * lines, blocks stack downward, rows share their width among cells, and absolutely positioned
 * elements measure from the nearest positioned origin. PlaceAreas then maps image-map areas onto
 * their image, and Finish drops boxless elements and fills in the extents and offset parents that
 * Find and HitTest read.
 */
#include "platform/mshtml/layout.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "platform/base/wide_string.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/style.h"

namespace snapvue::html {
namespace {

bool HasAnyTag(const Element& element, std::initializer_list<std::wstring_view> tags) {
    for (std::wstring_view tag : tags) {
        if (element.HasTag(tag)) return true;
    }
    return false;
}

// A length as written: a number with "px", "%" or nothing after it.
struct Length {
    bool set = false;
    bool percent = false;
    double value = 0;

    // Percentages are of base and plain numbers are pixels. The result is clamped to ±10,000,000
    // so the cast to LONG stays in range, and fractions are truncated toward zero. Example: 50% of
    // 801 gives 400.
    LONG Resolve(LONG base) const {
        double result = percent ? base * value / 100.0 : value;
        if (result > 1e7) result = 1e7;
        if (result < -1e7) result = -1e7;
        return static_cast<LONG>(result);
    }
};

// Accepts an optional sign, then digits with an optional fraction, then nothing, "%" or "px" in
// any case, with whitespace allowed around them. Anything else, or no digit at all, leaves set
// false: "12.5px" gives 12.5, ".5" gives 0.5, and "3em" and "-" give an unset length.
Length ParseLength(std::wstring_view text) {
    text = TrimWhitespace(text);
    Length length;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    double value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        value = value * 10 + (text[i] - L'0');
    }
    if (i < text.size() && text[i] == L'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
            value += (text[i] - L'0') * scale;
            scale /= 10;
        }
    }
    if (digits == 0) return length;
    std::wstring_view unit = TrimWhitespace(text.substr(i));
    if (unit == L"%") {
        length.percent = true;
    } else if (!unit.empty() && !EqualsIgnoringCase(unit, L"px")) {
        return length;
    }
    length.set = true;
    length.value = negative ? -value : value;
    return length;
}

enum class Display { None, Block, Row, Inline, Replaced, Break, Area, Frameset };

// What the layout reads of an element's inline style.
struct BoxStyle {
    std::wstring display;  // lower case
    bool absolute = false;
    Length left, top, width, height;
    LONG zIndex = 0;
};

// Only these tags take the width and height attributes; style values, when set, override them in
// StyleOf.
bool TakesSizeAttributes(const Element& element) {
    return HasAnyTag(element, {L"IMG", L"IFRAME", L"OBJECT", L"APPLET", L"EMBED", L"TABLE", L"TD",
                               L"TH", L"HR", L"INPUT"});
}

// A style attribute's width and height replace the attribute ones only when they parse. z-index
// counts only as a plain number and is truncated, so "2.7" gives 2 and "auto" leaves 0.
BoxStyle StyleOf(const Element& element) {
    BoxStyle style;
    if (TakesSizeAttributes(element)) {
        if (const std::wstring* width = element.FindAttribute(L"width")) {
            style.width = ParseLength(*width);
        }
        if (const std::wstring* height = element.FindAttribute(L"height")) {
            style.height = ParseLength(*height);
        }
    }
    const std::wstring* text = element.FindAttribute(L"style");
    if (text == nullptr) return style;
    CssDeclarations css = CssDeclarations::Parse(*text);
    style.display = ToLower(TrimWhitespace(css.Get(L"display")));
    style.absolute = EqualsIgnoringCase(TrimWhitespace(css.Get(L"position")), L"absolute");
    style.left = ParseLength(css.Get(L"left"));
    style.top = ParseLength(css.Get(L"top"));
    Length width = ParseLength(css.Get(L"width"));
    if (width.set) style.width = width;
    Length height = ParseLength(css.Get(L"height"));
    if (height.set) style.height = height;
    Length z = ParseLength(css.Get(L"z-index"));
    if (z.set && !z.percent) style.zIndex = z.Resolve(0);
    return style;
}

// Order matters: fixed tags are decided before the display property, so display:block cannot make
// an IMG a block, while display:inline does turn a DIV inline. Display values other than none,
// block and inline fall back to the tag's default, and a TR stays a row even with display:block.
// Elements outside the HTML namespace are inline unless hidden.
Display DisplayOf(const Element& element, const BoxStyle& style) {
    if (element.Namespace() != ElementNamespace::Html) {
        return style.display == L"none" ? Display::None : Display::Inline;
    }
    if (style.display == L"none") return Display::None;
    if (HasAnyTag(element,
                  {L"HEAD", L"TITLE", L"META", L"LINK", L"STYLE", L"SCRIPT", L"BASE", L"NOSCRIPT",
                   L"PARAM", L"TEMPLATE", L"NOFRAMES", L"COL", L"COLGROUP"})) {
        return Display::None;
    }
    if (element.HasTag(L"INPUT") && EqualsIgnoringCase(element.AttributeOr(L"type"), L"hidden")) {
        return Display::None;
    }
    if (element.HasTag(L"BR")) return Display::Break;
    if (element.HasTag(L"AREA")) return Display::Area;
    if (element.HasTag(L"FRAMESET")) return Display::Frameset;
    if (HasAnyTag(element, {L"IMG", L"INPUT", L"SELECT", L"TEXTAREA", L"BUTTON", L"OBJECT",
                            L"APPLET", L"EMBED", L"IFRAME"})) {
        return Display::Replaced;
    }
    if (style.display == L"block") return element.HasTag(L"TR") ? Display::Row : Display::Block;
    if (style.display == L"inline") return Display::Inline;
    if (element.HasTag(L"TR")) return Display::Row;
    if (HasAnyTag(
            element,
            {L"HTML",    L"BODY",     L"DIV",    L"P",          L"H1",     L"H2",    L"H3",
             L"H4",      L"H5",       L"H6",     L"UL",         L"OL",     L"LI",    L"DL",
             L"DT",      L"DD",       L"PRE",    L"BLOCKQUOTE", L"CENTER", L"FORM",  L"HR",
             L"ADDRESS", L"FIELDSET", L"LEGEND", L"CAPTION",    L"TABLE",  L"THEAD", L"TBODY",
             L"TFOOT",   L"TD",       L"TH",     L"MENU",       L"DIR",    L"FRAME", L"NAV",
             L"SECTION", L"ARTICLE",  L"HEADER", L"FOOTER",     L"ASIDE",  L"MAIN",  L"FIGURE"})) {
        return Display::Block;
    }
    return Display::Inline;
}

// Length of the text below node as a browser shows it: runs of blanks count as one.
LONG CollapsedTextLength(const Node* node) {
    LONG length = 0;
    bool blank = true;
    std::vector<const Node*> pending{node};
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        if (current->Kind() == NodeKind::Text) {
            for (wchar_t c : current->Data()) {
                bool space = std::iswspace(c) != 0;
                if (!space || !blank) ++length;
                blank = space;
            }
        }
        std::vector<const Node*> children;
        for (const Node* child = current->FirstChild(); child; child = child->NextSibling()) {
            children.push_back(child);
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    if (length > 0 && blank) --length;
    return length;
}

SIZE DefaultReplacedSize(const Element& element) {
    if (element.HasTag(L"IMG")) return {100, 100};
    if (element.HasTag(L"INPUT")) {
        std::wstring type = element.AttributeOr(L"type");
        if (EqualsIgnoringCase(type, L"checkbox") || EqualsIgnoringCase(type, L"radio"))
            return {13, 13};
        return {160, 22};
    }
    if (element.HasTag(L"SELECT")) return {120, 22};
    if (element.HasTag(L"TEXTAREA")) return {160, 48};
    // A button is as wide as its shown text plus 16, so "OK" gives 2 × kCharWidth + 16.
    if (element.HasTag(L"BUTTON")) return {CollapsedTextLength(&element) * kCharWidth + 16, 22};
    if (element.HasTag(L"IFRAME")) return {300, 150};
    return {150, 150};  // OBJECT, APPLET, EMBED
}

RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Sizes of a ROWS or COLS list dividing total.
std::vector<LONG> DivideFrameset(const std::wstring* list, LONG total) {
    struct Item {
        bool share;
        double weight;
        LONG size;
    };
    std::vector<Item> items;
    std::wstring_view text = list != nullptr ? std::wstring_view(*list) : std::wstring_view();
    if (TrimWhitespace(text).empty()) text = L"*";
    size_t start = 0;
    // The "<=" lets a trailing comma produce one more empty item, which becomes a share: "100,"
    // gives two items.
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring_view::npos) comma = text.size();
        std::wstring_view item = TrimWhitespace(text.substr(start, comma - start));
        start = comma + 1;
        if (!item.empty() && item.back() == L'*') {
            Length weight = ParseLength(item.substr(0, item.size() - 1));
            items.push_back({true, weight.set ? std::max(0.0, weight.value) : 1.0, 0});
            continue;
        }
        Length length = ParseLength(item);
        if (!length.set) {
            items.push_back({true, 1.0, 0});
        } else {
            items.push_back({false, 0, std::max<LONG>(0, length.Resolve(total))});
        }
    }
    LONG remaining = std::max<LONG>(0, total);
    double weights = 0;
    bool anyShare = false;
    // Fixed sizes are taken in list order and cut to what is left, so later ones may shrink to 0.
    for (Item& item : items) {
        if (item.share) {
            weights += item.weight;
            anyShare = true;
            continue;
        }
        item.size = std::min(item.size, remaining);
        remaining -= item.size;
    }
    // Shares divide the remainder by weight, truncated, and the last share takes the rounding
    // loss. Example: "100,*,2*" over 401 gives 100, then 301 split as 100 and 200, with the last
    // becoming 201. With no share at all, the last item takes any leftover.
    if (anyShare) {
        Item* last = nullptr;
        LONG given = 0;
        for (Item& item : items) {
            if (!item.share) continue;
            item.size = weights > 0 ? static_cast<LONG>(remaining * item.weight / weights) : 0;
            given += item.size;
            last = &item;
        }
        last->size += remaining - given;
    } else if (!items.empty()) {
        items.back().size += remaining;
    }
    std::vector<LONG> sizes;
    for (const Item& item : items) sizes.push_back(item.size);
    return sizes;
}

}  // namespace

// Its sets and order counter are never reset, so Compute builds a fresh builder for every run.
class LayoutBuilder {
public:
    LayoutBuilder(Layout& layout, LONG width, LONG height)
        : m_layout(layout),
          m_width(std::max<LONG>(0, width)),
          m_height(std::max<LONG>(0, height)) {}

    void Run(Document& document);

private:
    // The context is inherited down the tree: blocks and inline content take positioned and zIndex
    // from it. Only LayoutAbsolute makes a positioned one.
    struct Context {
        bool positioned = false;
        LONG zIndex = 0;
        POINT origin{0, 0};  // where absolutely positioned descendants measure from
    };
    // One unit placed on a line: a word, a replaced element or a break. AddAtom sets x; the
    // vertical position comes from the line when EndLine closes it.
    struct Atom {
        Element* owner;    // innermost open inline element; null for text of the container
        Element* element;  // the replaced element or break this atom is; null for words
        LONG width;
        LONG height;
        LONG x = 0;
    };
    // atoms counts units placed while the element was open, including those of nested inlines and
    // blocks. FlowChildren gives a still-empty inline a zero-width atom so it gets a rectangle.
    struct OpenInline {
        Element* element;
        size_t atoms = 0;
    };
    // The state of one block's inline formatting. x and width bound the line, y is the current
    // line's top, and maxRight records the furthest line end or block right edge, which
    // LayoutAbsolute uses to shrink its width.
    struct Flow {
        Element* container;
        LONG x;
        LONG width;
        LONG y;  // top of the current line
        Context context;
        std::vector<Atom> line;
        LONG lineWidth = 0;
        bool pendingSpace = false;
        std::vector<OpenInline> open;
        LONG maxRight;
    };

    LayoutBox& Visit(Element* element, const Context& context);
    void Extend(Element* element, const RECT& rect);
    void FlowChildren(Node* parent, Flow& flow);
    void AddText(Flow& flow, const std::wstring& text);
    void AddAtom(Flow& flow, Atom atom);
    void EndLine(Flow& flow, bool force = false);
    void ExtendOpen(Flow& flow, const RECT& rect);
    LONG LayoutBlock(Element* element, const BoxStyle& style, LONG x, LONG y, LONG width,
                     const Context& context);
    LONG LayoutRow(Element* row, const BoxStyle& style, LONG x, LONG y, LONG width,
                   const Context& context);
    void LayoutAbsolute(Element* element, const BoxStyle& style, LONG staticX, LONG staticY,
                        const Context& context);
    void LayoutFrameset(Element* frameset, const RECT& rect);
    SIZE ReplacedSize(const Element& element, const BoxStyle& style, LONG containingWidth) const;
    void PlaceAreas();
    void Finish(Document& document);

    Layout& m_layout;
    LONG m_width;
    LONG m_height;
    // Counts Visit calls. Each box's order is its rank, which Finish sorts by and HitTest uses to
    // break ties.
    size_t m_order = 0;
    std::unordered_set<const Element*> m_touched;   // inline boxes that have a rectangle
    // Finish treats these as offset parents for their descendants.
    std::unordered_set<const Element*> m_absolute;  // absolutely positioned themselves
    // AREA elements met during flow; PlaceAreas places them after everything else, once images
    // have rectangles.
    std::vector<Element*> m_areas;
};

// Creates the box on the first visit and stamps it with the next order and the context's
// positioning. The element is appended to m_elements on every call, and Finish later drops those
// whose box was erased.
LayoutBox& LayoutBuilder::Visit(Element* element, const Context& context) {
    LayoutBox& box = m_layout.m_boxes[element];
    box.order = m_order++;
    box.positioned = context.positioned;
    box.zIndex = context.zIndex;
    m_layout.m_elements.push_back(element);
    return box;
}

// The first rectangle an element receives replaces whatever the box held, and later ones are
// united with it. This keeps the box from including coordinates from before its first line.
void LayoutBuilder::Extend(Element* element, const RECT& rect) {
    LayoutBox& box = m_layout.m_boxes[element];
    if (m_touched.insert(element).second) {
        box.rect = rect;
    } else {
        box.rect = Union(box.rect, rect);
    }
}

// Whitespace only marks a pending space. Each run of other characters becomes one atom, kCharWidth
// per character wide and one line high, owned by the innermost open inline.
void LayoutBuilder::AddText(Flow& flow, const std::wstring& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (std::iswspace(text[i])) {
            flow.pendingSpace = true;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::iswspace(text[end])) ++end;
        Element* owner = flow.open.empty() ? nullptr : flow.open.back().element;
        AddAtom(flow, {owner, nullptr, static_cast<LONG>(end - i) * kCharWidth, kLineHeight});
        i = end;
    }
}

void LayoutBuilder::AddAtom(Flow& flow, Atom atom) {
    // A pending space counts only between atoms on the same line, so spaces at the start of a line
    // vanish.
    LONG space = flow.pendingSpace && !flow.line.empty() ? kCharWidth : 0;
    // Wraps only when the line already has something, so an atom wider than the line sits alone on
    // its own line and overflows it.
    if (!flow.line.empty() && flow.lineWidth + space + atom.width > flow.width) {
        EndLine(flow);
        space = 0;
    }
    atom.x = flow.x + flow.lineWidth + space;
    flow.lineWidth += space + atom.width;
    flow.pendingSpace = false;
    flow.line.push_back(atom);
    // Every open inline, not only the owner, counts the atom as content.
    for (OpenInline& open : flow.open) ++open.atoms;
}

// Line height is the tallest atom, at least kLineHeight, and atoms sit at the line's top with
// their own heights. Each atom's rectangle extends its element and every inline ancestor of its
// owner up to, but not including, the flow's container. force advances y even for an empty line.
void LayoutBuilder::EndLine(Flow& flow, bool force) {
    if (flow.line.empty() && !force) return;
    LONG height = kLineHeight;
    for (const Atom& atom : flow.line) height = std::max(height, atom.height);
    for (const Atom& atom : flow.line) {
        RECT rect{atom.x, flow.y, atom.x + atom.width, flow.y + atom.height};
        if (atom.element != nullptr) Extend(atom.element, rect);
        for (Element* owner = atom.owner; owner != nullptr && owner != flow.container;
             owner = owner->ParentElement()) {
            Extend(owner, rect);
        }
    }
    flow.maxRight = std::max(flow.maxRight, flow.x + flow.lineWidth);
    flow.y += height;
    flow.line.clear();
    flow.lineWidth = 0;
    flow.pendingSpace = false;
}

// A block inside open inlines makes each of them cover the block and count it as content.
void LayoutBuilder::ExtendOpen(Flow& flow, const RECT& rect) {
    for (OpenInline& open : flow.open) {
        Extend(open.element, rect);
        ++open.atoms;
    }
}

void LayoutBuilder::FlowChildren(Node* parent, Flow& flow) {
    for (Node* child = parent->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->Kind() == NodeKind::Text) {
            AddText(flow, child->Data());
            continue;
        }
        Element* element = child->AsElement();
        if (element == nullptr) continue;
        BoxStyle style = StyleOf(*element);
        Display display = DisplayOf(*element, style);
        if (display == Display::None) continue;
        // An absolutely positioned element starts where the next atom would go but takes no room
        // in the flow. AREA is exempt and stays with its map.
        if (style.absolute && display != Display::Area) {
            LONG space = flow.pendingSpace && !flow.line.empty() ? kCharWidth : 0;
            LayoutAbsolute(element, style, flow.x + flow.lineWidth + space, flow.y, flow.context);
            continue;
        }
        switch (display) {
            case Display::Block:
            case Display::Row:
            case Display::Frameset: {
                // A block-level child first closes the pending line, then is laid out at the
                // current y and pushes the flow down by its height.
                EndLine(flow);
                LONG top = flow.y;
                LONG height =
                    display == Display::Row
                        ? LayoutRow(element, style, flow.x, top, flow.width, flow.context)
                        : LayoutBlock(element, style, flow.x, top, flow.width, flow.context);
                flow.y += height;
                const RECT& rect = m_layout.m_boxes[element].rect;
                flow.maxRight = std::max(flow.maxRight, rect.right);
                ExtendOpen(flow, rect);
                break;
            }
            case Display::Replaced: {
                Visit(element, flow.context);
                SIZE size = ReplacedSize(*element, style, flow.width);
                Element* owner = flow.open.empty() ? nullptr : flow.open.back().element;
                AddAtom(flow, {owner, element, size.cx, size.cy});
                break;
            }
            case Display::Break: {
                Visit(element, flow.context);
                Element* owner = flow.open.empty() ? nullptr : flow.open.back().element;
                AddAtom(flow, {owner, element, 0, kLineHeight});
                EndLine(flow, true);
                break;
            }
            case Display::Area:
                Visit(element, flow.context);
                m_areas.push_back(element);
                break;
            case Display::Inline: {
                Visit(element, flow.context);
                // Marks the box as inline, which the clientWidth and clientHeight getters report
                // as 0.
                m_layout.m_boxes[element].inlineText = true;
                flow.open.push_back({element, 0});
                FlowChildren(element, flow);
                OpenInline closed = flow.open.back();
                // An inline that produced nothing still gets a zero-width, line-high atom, so it
                // has a rectangle and a place on the line.
                if (closed.atoms == 0) AddAtom(flow, {element, nullptr, 0, kLineHeight});
                flow.open.pop_back();
                break;
            }
            case Display::None:
                break;
        }
    }
}

// Widths resolve against the containing width and heights against the viewport height, both
// clamped to 0; unset sides keep the tag default. Example: an IMG with width="50%" in a 400-wide
// flow is 200 × 100.
SIZE LayoutBuilder::ReplacedSize(const Element& element, const BoxStyle& style,
                                 LONG containingWidth) const {
    SIZE size = DefaultReplacedSize(element);
    if (style.width.set) size.cx = std::max<LONG>(0, style.width.Resolve(containingWidth));
    if (style.height.set) size.cy = std::max<LONG>(0, style.height.Resolve(m_height));
    return size;
}

// Lays children out within the block's own width: the CSS or attribute width (a percent taken of
// the available width), or all of it. Returns the height the caller moves down by. That height is
// the content's unless a height is set, which resolves against the viewport height; a plain HR is
// 2 high.
LONG LayoutBuilder::LayoutBlock(Element* element, const BoxStyle& style, LONG x, LONG y, LONG width,
                                const Context& context) {
    LayoutBox& box = Visit(element, context);
    box.inlineText = false;
    LONG ownWidth = style.width.set ? std::max<LONG>(0, style.width.Resolve(width)) : width;
    Flow flow{element, x, ownWidth, y, context, {}, 0, false, {}, x};
    if (element->HasTag(L"FRAMESET")) {
        // A frameset inside a body: a block as high as its own height, divided like a top one.
        LONG height = style.height.set ? std::max<LONG>(0, style.height.Resolve(m_height)) : 0;
        LayoutFrameset(element, {x, y, x + ownWidth, y + height});
        return height;
    }
    FlowChildren(element, flow);
    EndLine(flow);
    LONG height = flow.y - y;
    if (style.height.set) {
        height = std::max<LONG>(0, style.height.Resolve(m_height));
    } else if (element->HasTag(L"HR")) {
        height = 2;
    }
    // The rectangle keeps ownWidth and the chosen height even when content reaches beyond it;
    // Finish's extents record the overflow.
    m_layout.m_boxes[element].rect = {x, y, x + ownWidth, y + height};
    return height;
}

// Only displayed TD and TH children become cells. Set widths resolve against the row width, and
// the rest is split evenly among the other cells, the last taking the remainder. Example: 301 wide
// with one 100-pixel cell and two auto cells gives 100, 100 and 101.
LONG LayoutBuilder::LayoutRow(Element* row, const BoxStyle& style, LONG x, LONG y, LONG width,
                              const Context& context) {
    Visit(row, context);
    struct Cell {
        Element* element;
        BoxStyle style;
        LONG width = 0;
    };
    std::vector<Cell> cells;
    for (Node* child = row->FirstChild(); child != nullptr; child = child->NextSibling()) {
        Element* element = child->AsElement();
        if (element == nullptr || !(element->HasTag(L"TD") || element->HasTag(L"TH"))) continue;
        BoxStyle cellStyle = StyleOf(*element);
        if (DisplayOf(*element, cellStyle) == Display::None) continue;
        cells.push_back({element, cellStyle});
    }
    LONG fixed = 0;
    size_t autos = 0;
    for (Cell& cell : cells) {
        if (cell.style.width.set) {
            cell.width = std::max<LONG>(0, cell.style.width.Resolve(width));
            fixed += cell.width;
        } else {
            ++autos;
        }
    }
    LONG rest = std::max<LONG>(0, width - fixed);
    LONG share = autos > 0 ? rest / static_cast<LONG>(autos) : 0;
    size_t seen = 0;
    for (Cell& cell : cells) {
        if (cell.style.width.set) continue;
        cell.width = ++seen == autos ? rest - share * static_cast<LONG>(autos - 1) : share;
    }
    LONG height = style.height.set ? std::max<LONG>(0, style.height.Resolve(m_height)) : 0;
    LONG cx = x;
    for (Cell& cell : cells) {
        BoxStyle cellStyle = cell.style;
        // Each cell is laid out as a block with its computed width fixed in pixels.
        cellStyle.width = Length{true, false, static_cast<double>(cell.width)};
        height = std::max(height, LayoutBlock(cell.element, cellStyle, cx, y, cell.width, context));
        cx += cell.width;
    }
    // After all cells are measured, each is stretched to the row's height: the tallest cell, or
    // the row's own height if that is larger.
    for (Cell& cell : cells) m_layout.m_boxes[cell.element].rect.bottom = y + height;
    m_layout.m_boxes[row].rect = {x, y, x + width, y + height};
    return height;
}

// Set left and top are offsets from the context origin, which is the nearest absolute ancestor's
// corner or the document's; percentages are taken of the viewport. Unset ones keep the static
// position. The new context makes the element and its descendants positioned at the element's own
// z-index and measures their origin from it.
void LayoutBuilder::LayoutAbsolute(Element* element, const BoxStyle& style, LONG staticX,
                                   LONG staticY, const Context& context) {
    LONG left = style.left.set ? context.origin.x + style.left.Resolve(m_width) : staticX;
    LONG top = style.top.set ? context.origin.y + style.top.Resolve(m_height) : staticY;
    Context inner{true, style.zIndex, {left, top}};
    m_absolute.insert(element);
    LayoutBox& box = Visit(element, inner);
    Display display = DisplayOf(*element, style);
    if (display == Display::Replaced) {
        SIZE size = ReplacedSize(*element, style, m_width);
        box.rect = {left, top, left + size.cx, top + size.cy};
        return;
    }
    // Without a set width the element first gets the viewport width to flow in, then shrinks to
    // its furthest line: left 50 with content ending at 250 gives 200.
    LONG width = style.width.set ? std::max<LONG>(0, style.width.Resolve(m_width)) : m_width;
    Flow flow{element, left, width, top, inner, {}, 0, false, {}, left};
    FlowChildren(element, flow);
    EndLine(flow);
    if (!style.width.set) width = flow.maxRight - left;
    LONG height =
        style.height.set ? std::max<LONG>(0, style.height.Resolve(m_height)) : flow.y - top;
    m_layout.m_boxes[element].rect = {left, top, left + width, top + height};
}

// Fills a rows × cols grid row by row with FRAME and FRAMESET children, skipping other nodes and
// dropping children beyond the grid. DivideFrameset always returns at least one size, so
// cols.size() is never 0. Example: cols="25%,*" over 800 with no rows gives one row with cells at
// left 0 and 200, 200 and 600 wide.
void LayoutBuilder::LayoutFrameset(Element* frameset, const RECT& rect) {
    if (m_layout.m_boxes.find(frameset) == m_layout.m_boxes.end()) Visit(frameset, {});
    m_layout.m_boxes[frameset].rect = rect;
    std::vector<LONG> rows =
        DivideFrameset(frameset->FindAttribute(L"rows"), rect.bottom - rect.top);
    std::vector<LONG> cols =
        DivideFrameset(frameset->FindAttribute(L"cols"), rect.right - rect.left);
    size_t cell = 0;
    for (Node* child = frameset->FirstChild(); child != nullptr; child = child->NextSibling()) {
        Element* element = child->AsElement();
        if (element == nullptr || !(element->HasTag(L"FRAME") || element->HasTag(L"FRAMESET"))) {
            continue;
        }
        if (cell >= rows.size() * cols.size()) break;
        size_t row = cell / cols.size();
        size_t col = cell % cols.size();
        ++cell;
        LONG top = rect.top;
        for (size_t i = 0; i < row; ++i) top += rows[i];
        LONG left = rect.left;
        for (size_t i = 0; i < col; ++i) left += cols[i];
        RECT cellRect{left, top, left + cols[col], top + rows[row]};
        if (element->HasTag(L"FRAMESET")) {
            Visit(element, {});
            LayoutFrameset(element, cellRect);
        } else {
            Visit(element, {}).rect = cellRect;
        }
    }
}

// An area belongs to the nearest MAP ancestor, named by its name or else its id. It is matched to
// the first IMG in visiting order whose usemap, without a leading '#', equals that name ignoring
// case. An area with no such image loses its box.
void LayoutBuilder::PlaceAreas() {
    for (Element* area : m_areas) {
        Element* map = area->ParentElement();
        while (map != nullptr && !map->HasTag(L"MAP")) map = map->ParentElement();
        const LayoutBox* image = nullptr;
        if (map != nullptr) {
            std::wstring name = map->AttributeOr(L"name", map->AttributeOr(L"id"));
            for (const Element* element : m_layout.m_elements) {
                if (!element->HasTag(L"IMG")) continue;
                std::wstring written = element->AttributeOr(L"usemap");
                std::wstring_view useMap = TrimWhitespace(written);
                if (!useMap.empty() && useMap.front() == L'#') useMap.remove_prefix(1);
                if (!name.empty() && EqualsIgnoringCase(useMap, name)) {
                    image = &m_layout.m_boxes[element];
                    break;
                }
            }
        }
        if (image == nullptr) {
            m_layout.m_boxes.erase(area);
            continue;
        }
        std::vector<LONG> numbers;
        std::wstring coords = area->AttributeOr(L"coords");
        size_t start = 0;
        // coords are split at commas or spaces. Empty or unparsable pieces are skipped, and a
        // percentage resolves against 0 and so is 0.
        while (start < coords.size()) {
            size_t end = coords.find_first_of(L", ", start);
            if (end == std::wstring::npos) end = coords.size();
            Length value = ParseLength(std::wstring_view(coords).substr(start, end - start));
            if (value.set) numbers.push_back(value.Resolve(0));
            start = end + 1;
        }
        std::wstring shape = ToLower(TrimWhitespace(area->AttributeOr(L"shape", L"rect")));
        RECT rect{};
        // A circle gives the square around its centre and radius, so 10,20,5 spans 5,15 to 15,25.
        // A polygon gives the bounding box of its pairs, and any other shape with four numbers is
        // a rectangle with its corners ordered. Too few numbers leave an empty rectangle at the
        // image's corner.
        if ((shape == L"circle" || shape == L"circ") && numbers.size() >= 3) {
            rect = {numbers[0] - numbers[2], numbers[1] - numbers[2], numbers[0] + numbers[2],
                    numbers[1] + numbers[2]};
        } else if ((shape == L"poly" || shape == L"polygon") && numbers.size() >= 2) {
            rect = {numbers[0], numbers[1], numbers[0], numbers[1]};
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
                rect = Union(rect, {numbers[i], numbers[i + 1], numbers[i], numbers[i + 1]});
            }
        } else if (numbers.size() >= 4) {
            rect = {std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
                    std::max(numbers[0], numbers[2]), std::max(numbers[1], numbers[3])};
        }
        // Coordinates are relative to the image's top-left, and the area takes the image's
        // positioning and z-index.
        LayoutBox& box = m_layout.m_boxes[area];
        box.rect = {image->rect.left + rect.left, image->rect.top + rect.top,
                    image->rect.left + rect.right, image->rect.top + rect.bottom};
        box.positioned = image->positioned;
        box.zIndex = image->zIndex;
        box.order = m_order++;  // an area lies above its image
    }
}

void LayoutBuilder::Finish(Document& document) {
    std::vector<Element*>& elements = m_layout.m_elements;
    // Drops elements whose box PlaceAreas erased, so every listed element has a box; HitTest
    // relies on this.
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [this](Element* element) {
                                      return m_layout.m_boxes.find(element) ==
                                             m_layout.m_boxes.end();
                                  }),
                   elements.end());
    RECT whole{0, 0, m_width, m_height};
    for (Element* element : elements)
        m_layout.m_boxes[element].extent = m_layout.m_boxes[element].rect;
    // Children come after their parents in source order, so a backward pass carries every
    // extent up to the root.
    std::vector<Element*> bySource = elements;
    std::sort(bySource.begin(), bySource.end(), [this](Element* a, Element* b) {
        return m_layout.m_boxes[a].order < m_layout.m_boxes[b].order;
    });
    // Each extent joins only the nearest ancestor that has a box; ancestors without one are
    // skipped.
    for (auto it = bySource.rbegin(); it != bySource.rend(); ++it) {
        LayoutBox& box = m_layout.m_boxes[*it];
        whole = Union(whole, box.rect);
        for (Element* parent = (*it)->ParentElement(); parent != nullptr;
             parent = parent->ParentElement()) {
            auto found = m_layout.m_boxes.find(parent);
            if (found == m_layout.m_boxes.end()) continue;
            found->second.extent = Union(found->second.extent, box.extent);
            break;
        }
    }
    // The scrollable extent is the right and bottom of everything united with the viewport, so an
    // 800×600 viewport with a box reaching 1200 gives 1200×600. Negative coordinates never shrink
    // it.
    m_layout.m_extent = {std::max<LONG>(whole.right, 0), std::max<LONG>(whole.bottom, 0)};
    Element* body = document.Body();
    for (Element* element : elements) {
        LayoutBox& box = m_layout.m_boxes[element];
        box.offsetParent = nullptr;
        // BODY and HTML have no offset parent. Any other element takes the nearest laid-out
        // ancestor that is BODY, absolutely positioned, or a TD, TH or TABLE; otherwise it has
        // none.
        if (element == body || element->HasTag(L"HTML")) continue;
        for (Element* parent = element->ParentElement(); parent != nullptr;
             parent = parent->ParentElement()) {
            if (m_layout.m_boxes.find(parent) == m_layout.m_boxes.end()) continue;
            if (parent == body || m_absolute.count(parent) != 0 ||
                HasAnyTag(*parent, {L"TD", L"TH", L"TABLE"})) {
                box.offsetParent = parent;
                break;
            }
        }
    }
}

// A document without a root element gets no boxes, and the viewport-sized extent from Compute
// stays. With a FRAMESET body the root and body both cover the viewport. Otherwise BODY flows from
// the top-left, is widened to the viewport and made at least as tall, and the root copies it.
// Without a body the root itself is laid out.
void LayoutBuilder::Run(Document& document) {
    Element* root = document.DocumentElement();
    if (root == nullptr) return;
    Element* body = document.Body();
    RECT area{0, 0, m_width, m_height};
    if (body != nullptr && body->HasTag(L"FRAMESET")) {
        Visit(root, {}).rect = area;
        Visit(body, {});
        LayoutFrameset(body, area);
    } else if (body != nullptr) {
        Visit(root, {});
        BoxStyle style = StyleOf(*body);
        LayoutBlock(body, style, 0, 0, m_width, {});
        LayoutBox& bodyBox = m_layout.m_boxes[body];
        bodyBox.rect.right = m_width;
        bodyBox.rect.bottom = std::max(bodyBox.rect.bottom, m_height);
        m_layout.m_boxes[root].rect = bodyBox.rect;
    } else {
        LayoutBlock(root, StyleOf(*root), 0, 0, m_width, {});
    }
    PlaceAreas();
    Finish(document);
}

void Layout::Compute(Document& document, LONG width, LONG height) {
    m_boxes.clear();
    m_elements.clear();
    // Negative sizes count as 0; this extent remains only when Run stops before Finish.
    m_extent = {std::max<LONG>(0, width), std::max<LONG>(0, height)};
    LayoutBuilder builder(*this, width, height);
    builder.Run(document);
}

// Null for elements that got no box: hidden or non-rendered ones, areas without an image, or
// anything the layout did not reach.
const LayoutBox* Layout::Find(const Element* element) const {
    auto found = m_boxes.find(element);
    return found != m_boxes.end() ? &found->second : nullptr;
}

// Edges are half-open, so a point on the right or bottom edge misses. Among hits a positioned box
// beats any other, then a higher z-index wins, then a later order. z-index is ignored for boxes
// that are not positioned, so an absolute box with z-index -1 still wins over static ones. Returns
// null when no box contains the point.
Element* Layout::HitTest(LONG x, LONG y) const {
    Element* best = nullptr;
    std::tuple<bool, LONG, size_t> bestKey{};
    for (Element* element : m_elements) {
        const LayoutBox& box = m_boxes.find(element)->second;
        if (x < box.rect.left || x >= box.rect.right || y < box.rect.top || y >= box.rect.bottom) {
            continue;
        }
        std::tuple<bool, LONG, size_t> key{box.positioned, box.positioned ? box.zIndex : 0,
                                           box.order};
        if (best == nullptr || key > bestKey) {
            best = element;
            bestKey = key;
        }
    }
    return best;
}

}  // namespace snapvue::html
