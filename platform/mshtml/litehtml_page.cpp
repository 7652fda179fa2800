/*
 * Turns our document tree into markup for litehtml, lays it out and maps the results back. Write
 * emits each element with an index attribute that points into the elements vector, folds
 * presentational attributes into its style and turns push-button INPUTs into BUTTONs. For
 * documents without a doctype it also marks the first and last element children of BODY and of
 * cells for the quirks sheet. The constructor parses that markup with the thread's master context
 * for the document's mode and renders it at the width. Map then walks litehtml's tree to fill
 * layout's boxes, and HitTest and Paint use the kept document and the element map that Map built.
 */
#include "platform/mshtml/litehtml_page.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/base/utf8.h"
#include "platform/mshtml/default_style.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/layout.h"

namespace snapvue::html {
namespace {

// Its value is the element's position in the elements vector; Map reads it back to find our
// element.
constexpr const char* kIndexAttribute = "snapvue-node";

// Documents without a doctype get the margin quirk of browsers: the default margins at the top
// and bottom of the body and of table cells collapse away. Author margins come later and win.
// The first and last children are marked while the markup is written: litehtml's :first-child
// counts the siblings before each element, quadratic in a long body.
constexpr const char* kFirstAttribute = "snapvue-first";
constexpr const char* kLastAttribute = "snapvue-last";
constexpr const char* kQuirks = R"css(
[snapvue-first] { margin-top: 0; }
[snapvue-last] { margin-bottom: 0; }
)css";

// The master style sheets (standards and quirks), parsed once per thread.
litehtml::context& ThreadContext(bool quirks) {
    auto make = [](bool withQuirks) {
        litehtml::context made;
        std::string sheet = DefaultStyleSheet();
        if (withQuirks) sheet += kQuirks;
        made.load_master_stylesheet(sheet.c_str());
        return made;
    };
    // Both sheets are parsed on a thread's first call, whichever mode is asked for, and are kept
    // for the thread's life.
    thread_local litehtml::context standards = make(false);
    thread_local litehtml::context quirky = make(true);
    return quirks ? quirky : standards;
}

bool HasDoctype(const Document& document) {
    for (const Node* child = document.FirstChild(); child != nullptr;
         child = child->NextSibling()) {
        if (child->Kind() == NodeKind::Doctype) return true;
    }
    return false;
}

bool IsVoid(const std::wstring& tag) {
    static const wchar_t* const kVoid[] = {L"AREA",    L"BASE",   L"BR",    L"COL",  L"EMBED",
                                           L"HR",      L"IMG",    L"INPUT", L"LINK", L"META",
                                           L"PARAM",   L"SOURCE", L"TRACK", L"WBR",  L"BASEFONT",
                                           L"BGSOUND", L"FRAME",  L"KEYGEN"};
    for (const wchar_t* name : kVoid) {
        if (tag == name) return true;
    }
    return false;
}

// Elements whose content is not laid out (or is script): written empty.
bool DropsContent(const std::wstring& tag) {
    return tag == L"SCRIPT" || tag == L"NOSCRIPT" || tag == L"TEMPLATE" || tag == L"IFRAME" ||
           tag == L"NOFRAMES" || tag == L"NOEMBED" || tag == L"OBJECT" || tag == L"APPLET";
}

void AppendEscaped(std::string& out, const std::wstring& text, bool attribute) {
    std::string utf8 = WideToUtf8(text);
    for (char c : utf8) {
        // Works on UTF-8 bytes; the bytes of multi-byte characters are all above 0x7F and pass
        // through unchanged. Double quotes are escaped only in attributes, whose values Write
        // wraps in double quotes.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
}

std::string Lower(const std::wstring& text) {
    std::string result = WideToUtf8(text);
    for (char& c : result) {
        // Only ASCII letters are lowered; bytes of other characters are left as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// A CSS string of text: quoted, with quotes, backslashes and line ends escaped.
std::string CssString(const std::wstring& text) {
    std::string out = "\"";
    for (char c : WideToUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\f') {
            // A CSS hex escape for a newline; the space ends the escape so that a following hex
            // digit isn't read into it. CR and FF also become newlines. Example: a"b gives "a\"b".
            out += "\\a ";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// The BACKGROUND attribute of the body and of tables and their cells as the background
// picture it stands for.
std::string BackgroundHint(const Element& element) {
    if (!(element.HasTag(L"BODY") || element.HasTag(L"TABLE") || element.HasTag(L"TD") ||
          element.HasTag(L"TH"))) {
        return {};
    }
    const std::wstring* value = element.FindAttribute(L"background");
    if (value == nullptr || value->empty()) return {};
    return "background-image:url(" + CssString(*value) + ");";
}

// The BORDER attribute of a table as the width of its frame: the number it starts with, 1 px
// when it starts with none (the style sheet gives the frame its style).
std::string TableBorderHint(const Element& element) {
    if (!element.HasTag(L"TABLE")) return {};
    const std::wstring* value = element.FindAttribute(L"border");
    if (value == nullptr) return {};
    size_t at = 0;
    while (at < value->size() && std::iswspace((*value)[at])) ++at;
    long width = 0;
    size_t digits = 0;
    for (; at < value->size() && std::iswdigit((*value)[at]) && digits < 6; ++at, ++digits) {
        width = width * 10 + ((*value)[at] - L'0');
    }
    if (digits == 0) width = 1;
    return "border-width:" + std::to_string(width) + "px;";
}

// WIDTH and HEIGHT of embedded content as the presentational style they stand for, so that
// they win over the default sizes of the style sheet (an author STYLE still wins over them),
// and the background picture of BackgroundHint.
std::string PresentationalHints(const Element& element) {
    std::string hints = BackgroundHint(element) + TableBorderHint(element);
    if (!(element.HasTag(L"IFRAME") || element.HasTag(L"OBJECT") || element.HasTag(L"EMBED") ||
          element.HasTag(L"APPLET") || element.HasTag(L"IMG"))) {
        return hints;
    }
    for (const char* name : {"width", "height"}) {
        const std::wstring* value = element.FindAttribute(std::wstring(name, name + strlen(name)));
        if (value == nullptr) continue;
        std::string text = WideToUtf8(*value);
        size_t digits = 0;
        // Only the leading run of digits and dots is kept, and a % right after it picks percent:
        // width=50% gives width:50%;, height=120abc gives height:120px;, and width=auto is
        // skipped.
        while (digits < text.size() &&
               ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) {
            ++digits;
        }
        if (digits == 0) continue;
        bool percent = digits < text.size() && text[digits] == '%';
        hints += std::string(name) + ":" + text.substr(0, digits) + (percent ? "%;" : "px;");
    }
    return hints;
}

// The label of an INPUT drawn as a push button; false for other elements.
bool ButtonLabel(const Element& element, std::wstring* label) {
    if (!element.HasTag(L"INPUT")) return false;
    std::wstring type = element.AttributeOr(L"type");
    // TYPE is compared without regard to case; a missing TYPE is empty and so is not a button.
    for (wchar_t& c : type) c = static_cast<wchar_t>(std::towlower(c));
    if (type != L"button" && type != L"submit" && type != L"reset") return false;
    const std::wstring* value = element.FindAttribute(L"value");
    *label = value != nullptr    ? *value
             : type == L"submit" ? L"Submit"
             : type == L"reset"  ? L"Reset"
                                 : L"";
    return true;
}

struct Writing {
    std::vector<Element*>& elements;
    bool quirks;
};

void Write(std::string& out, const Node& node, Writing& writing) {
    const Element* container = node.AsElement();
    const Element* first = nullptr;
    const Element* last = nullptr;
    // Marks are set only in quirks mode and only for BODY, TD and TH; elsewhere first and last
    // stay null and no child is marked.
    if (writing.quirks && container != nullptr &&
        (container->HasTag(L"BODY") || container->HasTag(L"TD") || container->HasTag(L"TH"))) {
        for (const Node* child = node.FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            if (!child->IsElement()) continue;
            if (first == nullptr) first = child->AsElement();
            last = child->AsElement();
        }
    }
    std::vector<Element*>& elements = writing.elements;
    for (const Node* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->Kind() == NodeKind::Text) {
            const Element* parent = node.AsElement();
            // STYLE text is written unescaped so the sheet reaches litehtml's CSS parser as
            // written; all other text is escaped.
            bool raw = parent != nullptr && parent->HasTag(L"STYLE");
            if (raw) {
                out += WideToUtf8(child->Data());
            } else {
                AppendEscaped(out, child->Data(), false);
            }
            continue;
        }
        if (!child->IsElement()) continue;
        Element* element = const_cast<Element*>(child->AsElement());
        std::string tag = Lower(element->TagName());
        // Push buttons are sized and drawn by their label, which litehtml only lays out as
        // the content of a BUTTON.
        std::wstring label;
        bool button = ButtonLabel(*element, &label);
        // The written tag becomes BUTTON, but the element stored under its index stays our INPUT.
        if (button) tag = "button";
        out += '<';
        out += tag;
        std::wstring hints = Utf8ToWide(PresentationalHints(*element));
        for (const Attribute& attribute : element->Attributes()) {
            std::string name = Lower(attribute.name);
            // Attributes with our own names are skipped on input, so one carried by the document
            // can't clash with those written below; unnamed attributes are skipped too.
            if (name.empty() || name == kIndexAttribute || name == kFirstAttribute ||
                name == kLastAttribute) {
                continue;
            }
            out += ' ';
            out += name;
            out += "=\"";
            // The hints go in front of an author STYLE, so the author's declarations for the same
            // property come later and win.
            if (name == "style" && !hints.empty()) {
                AppendEscaped(out, hints, true);
                hints.clear();
            }
            AppendEscaped(out, attribute.value, true);
            out += '"';
        }
        if (!hints.empty()) {
            out += " style=\"";
            AppendEscaped(out, hints, true);
            out += '"';
        }
        if (element == first) {
            out += ' ';
            out += kFirstAttribute;
        }
        if (element == last) {
            out += ' ';
            out += kLastAttribute;
        }
        out += ' ';
        out += kIndexAttribute;
        out += "=\"";
        // The index is the vector's size before the push below, so the number written and the slot
        // filled agree.
        out += std::to_string(elements.size());
        out += "\">";
        elements.push_back(element);
        if (button) {
            AppendEscaped(out, label, false);
            out += "</button>";
            // The label is the whole content; the INPUT's children, if any, are not written.
            continue;
        }
        bool html = element->Namespace() == ElementNamespace::Html;
        // Void HTML tags get no children and no end tag. Elements of other namespaces are always
        // closed and have their children written, whatever their name.
        if (html && IsVoid(element->TagName())) continue;
        // Dropped elements are written as an empty pair, so their attributes and index still reach
        // litehtml.
        if (!(html && DropsContent(element->TagName()))) Write(out, *element, writing);
        out += "</";
        out += tag;
        out += '>';
    }
}

RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left && rect.bottom <= rect.top;
}

}  // namespace

std::string LitehtmlPage::Markup(Document& document, std::vector<Element*>* elements) {
    std::string out;
    out.reserve(4096);
    // Quirks mode follows from the lack of a doctype, the same test the constructor uses to pick
    // its master sheet.
    Writing writing{*elements, !HasDoctype(document)};
    Write(out, document, writing);
    return out;
}

LitehtmlPage::LitehtmlPage(Layout& layout, Document& document, LONG width, LONG height,
                           const PictureStore* pictures)
    : m_container(std::make_unique<LitehtmlContainer>(pictures, std::max<LONG>(0, width),
                                                      std::max<LONG>(0, height))) {
    std::string markup = Markup(document, &m_elements);
    m_document = litehtml::document::createFromUTF8(markup.c_str(), m_container.get(),
                                                    &ThreadContext(!HasDoctype(document)));
    // After a failed parse nothing is mapped; HitTest then returns null and Paint draws nothing.
    if (!m_document) return;
    m_document->render(std::max<LONG>(0, width));
    if (m_document->root()) Map(layout, m_document->root(), false, 0);
}

void LitehtmlPage::Map(Layout& layout, const litehtml::element::ptr& element, bool positioned,
                       LONG zIndex) {
    // A hidden element's whole subtree is skipped, so none of its descendants gets a box.
    if (element->get_display() == litehtml::display_none) return;
    Element* ours = nullptr;
    if (const char* index = element->get_attr(kIndexAttribute)) {
        // A missing or out-of-range index leaves ours null. The element then gets no box, but its
        // children are still walked.
        size_t at = std::strtoul(index, nullptr, 10);
        if (at < m_elements.size()) ours = m_elements[at];
    }
    if (element->get_element_position() != litehtml::element_position_static) {
        positioned = true;
        // Positioned and z-index pass down from the nearest non-static ancestor to everything
        // below it, until another non-static element replaces them.
        zIndex = element->get_zindex();
    }
    LayoutBox* box = nullptr;
    if (ours != nullptr) {
        m_ours[element.get()] = ours;
        box = &layout.m_boxes[ours];
        box->order = layout.m_elements.size();
        box->positioned = positioned;
        box->zIndex = zIndex;
        layout.m_elements.push_back(ours);
        litehtml::position placement = element->get_placement();
        const litehtml::position& own = element->get_position();
        if (element->get_display() == litehtml::display_inline && !element->is_replaced()) {
            // Inline boxes are measured from the block that holds the lines.
            litehtml::position::vector boxes;
            element->get_inline_boxes(boxes);
            LONG dx = placement.x - own.x;
            // Example: placement.x 120 and own.x 20 give dx 100, so an inline part at x 25 with
            // width 40 maps to left 125 and right 165.
            LONG dy = placement.y - own.y;
            // An empty one sits where it starts, without extent.
            box->rect = {placement.x, placement.y, placement.x, placement.y};
            bool first = true;
            for (const litehtml::position& part : boxes) {
                RECT rect{dx + part.x, dy + part.y, dx + part.right(), dy + part.bottom()};
                box->rect = first ? rect : Union(box->rect, rect);
                first = false;
            }
            box->inlineText = true;
        } else {
            // The placement is the content box, so padding and border are added back to get the
            // border box. Example: placement x 50 and width 100, with padding 4 and border 1 on
            // each side, give left 45 and right 155.
            LONG left = placement.x - element->padding_left() - element->border_left();
            LONG top = placement.y - element->padding_top() - element->border_top();
            box->rect = {
                left, top,
                left + placement.width + element->padding_left() + element->padding_right() +
                    element->border_left() + element->border_right(),
                top + placement.height + element->padding_top() + element->padding_bottom() +
                    element->border_top() + element->border_bottom()};
            box->border = {element->border_left(), element->border_top(), element->border_right(),
                           element->border_bottom()};
        }
    }
    // Descendants are appended from this index on, so the loop below sees only this element's
    // subtree.
    size_t first = layout.m_elements.size();
    for (size_t i = 0; i < element->get_children_count(); ++i) {
        Map(layout, element->get_child(static_cast<int>(i)), positioned, zIndex);
    }
    if (box != nullptr && IsEmpty(box->rect) && layout.m_elements.size() > first &&
        (element->get_display() == litehtml::display_table_row ||
         element->get_display() == litehtml::display_table_row_group ||
         element->get_display() == litehtml::display_table_header_group ||
         element->get_display() == litehtml::display_table_footer_group)) {
        // Rows and row groups have no box of their own: they span their cells.
        box = &layout.m_boxes[ours];  // the map may have grown
        bool seeded = false;
        for (size_t i = first; i < layout.m_elements.size(); ++i) {
            Element* inner = layout.m_elements[i];
            // Only direct children count: for a row these are its cells, and for a group its rows.
            if (inner->ParentElement() != ours) continue;
            const RECT& rect = layout.m_boxes[inner].rect;
            box->rect = seeded ? Union(box->rect, rect) : rect;
            seeded = true;
        }
    }
}

Element* LitehtmlPage::HitTest(LONG x, LONG y) const {
    if (!m_document || !m_document->root()) return nullptr;
    // Walks up from litehtml's deepest element at the point to the nearest one that has a mapped
    // element, so text and unmapped elements resolve to an ancestor.
    litehtml::element::ptr hit = m_document->root()->get_element_by_point(x, y, x, y);
    for (; hit; hit = hit->parent()) {
        auto found = m_ours.find(hit.get());
        if (found != m_ours.end()) return found->second;
    }
    return nullptr;
}

void LitehtmlPage::Paint(cairo_t* cairo, int x, int y, const RECT& clip) const {
    if (!m_document || cairo == nullptr) return;
    litehtml::position area(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    // The cairo context is passed as litehtml's drawing handle, the value the container's draw
    // methods receive.
    m_document->draw(reinterpret_cast<litehtml::uint_ptr>(cairo), x, y, &area);
}

}  // namespace snapvue::html
