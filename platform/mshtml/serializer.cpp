/*
 * Writes a node tree back out as markup. Text is escaped unless it sits under a raw-text element,
 * attribute values are quoted only when needed, comments and doctypes are written verbatim, and
 * every non-void element gets an end tag. Serialize walks depth first using parent and sibling
 * links instead of recursion, writing a start tag on the way down and the end tag when leaving an
 * element. The three public functions differ only in whether the node itself is written.
 */
#include "platform/mshtml/serializer.h"

#include <vector>

#include "platform/mshtml/element.h"

namespace snapvue::html {
namespace {

// Parents whose text the parser takes literally.
bool IsRawTextParent(const Node* parent) {
    const Element* element = parent != nullptr ? parent->AsElement() : nullptr;
    // Only HTML-namespace elements count, so text under elements of other namespaces with these
    // names is escaped.
    if (element == nullptr || element->Namespace() != ElementNamespace::Html) return false;
    const std::wstring& tag = element->TagName();
    return tag == L"SCRIPT" || tag == L"STYLE" || tag == L"XMP" || tag == L"IFRAME" ||
           tag == L"NOEMBED" || tag == L"NOFRAMES" || tag == L"PLAINTEXT";
}

// Elements after whose start tag the parser drops one newline.
bool DropsLeadingNewline(const Element& element) {
    return element.HasTag(L"PRE") || element.HasTag(L"TEXTAREA") || element.HasTag(L"LISTING");
}

bool NeedsQuotes(const std::wstring& value) {
    // An empty value is quoted so it is written as a pair of quotes rather than a bare equals
    // sign.
    if (value.empty()) return true;
    for (wchar_t c : value) {
        // Letters, digits and - _ . : may stand unquoted; anything else, such as a space, forces
        // quotes, so the value a b is written quoted.
        bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                     (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c == L'.' || c == L':';
        if (!plain) return true;
    }
    return false;
}

void AppendText(std::wstring& out, const std::wstring& text, bool raw) {
    // Raw-text content is written as is, because the parser takes it literally and escaping would
    // change the text.
    if (raw) {
        out += text;
        return;
    }
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case 0xA0:
                out += L"&nbsp;";
                break;
            default:
                out.push_back(c);
        }
    }
}

void AppendStartTag(std::wstring& out, const Element& element) {
    out.push_back(L'<');
    out += element.TagName();
    for (const Attribute& attribute : element.Attributes()) {
        out.push_back(L' ');
        out += attribute.name;
        out.push_back(L'=');
        const bool quote = NeedsQuotes(attribute.value);
        if (quote) out.push_back(L'"');
        for (wchar_t c : attribute.value) {
            // Inside values & and the double quote are escaped, and no-break spaces as in text; <
            // and > are written unchanged.
            if (c == L'&') {
                out += L"&amp;";
            } else if (c == L'"') {
                out += L"&quot;";
            } else if (c == 0xA0) {
                out += L"&nbsp;";
            } else {
                out.push_back(c);
            }
        }
        if (quote) out.push_back(L'"');
    }
    out.push_back(L'>');
}

void AppendLeaf(std::wstring& out, const Node& node) {
    switch (node.Kind()) {
        case NodeKind::Text:
            AppendText(out, node.Data(), IsRawTextParent(node.Parent()));
            break;
        case NodeKind::Comment:
            out += L"<!--";
            out += node.Data();
            out += L"-->";
            break;
        case NodeKind::Doctype:
            out += L"<!DOCTYPE ";
            out += node.Data();
            out.push_back(L'>');
            break;
        default:
            break;
    }
}

// Serialises the children of root (and root itself when withRoot), depth first without
// recursion.
void Serialize(std::wstring& out, const Node& root, bool withRoot) {
    auto open = [&out](const Node& node) -> bool {
        const Element* element = node.AsElement();
        if (element == nullptr) {
            AppendLeaf(out, node);
            return false;
        }
        AppendStartTag(out, *element);
        if (element->IsVoid()) return false;
        const Node* first = element->FirstChild();
        // The parser drops one newline right after these start tags, so text that begins with a
        // newline gets an extra one: PRE holding a newline then x writes two newlines before x,
        // and reparsing leaves one.
        if (DropsLeadingNewline(*element) && first != nullptr && first->Kind() == NodeKind::Text &&
            !first->Data().empty() && first->Data()[0] == L'\n') {
            out.push_back(L'\n');
        }
        return true;
    };
    auto close = [&out](const Node& node) {
        out += L"</";
        out += node.AsElement()->TagName();
        out.push_back(L'>');
    };

    // When the root is void or not an element, open has already written all of it and there is
    // nothing inside to walk.
    if (withRoot && !open(root)) return;
    const Node* node = root.FirstChild();
    while (node != nullptr) {
        // Descends only into non-void elements that have children; an empty element falls through
        // and is closed at once.
        if (open(*node) && node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        if (node->IsElement() && !node->AsElement()->IsVoid()) close(*node);
        // Climbs out of each finished subtree, closing each parent on the way, until a node with a
        // next sibling or the root is reached; the root's own end tag is left to withRoot. For P
        // holding a, then BR, under root: after a the climb reaches P and closes it, then moves to
        // BR; after BR it reaches root and stops.
        while (node != &root && node->NextSibling() == nullptr) {
            node = node->Parent();
            if (node != &root) close(*node);
        }
        if (node == &root) break;
        node = node->NextSibling();
    }
    if (withRoot) close(root);
}

}  // namespace

std::wstring SerializeOuter(const Node& node) {
    std::wstring out;
    if (node.IsElement()) {
        Serialize(out, node, true);
    } else {
        AppendLeaf(out, node);
    }
    return out;
}

std::wstring SerializeInner(const Node& node) {
    std::wstring out;
    // Void elements have no content, so the walk is skipped.
    if (node.IsElement() && node.AsElement()->IsVoid()) return out;
    Serialize(out, node, false);
    return out;
}

std::wstring SerializeDocument(const Node& document) {
    std::wstring out;
    // The document node writes no tag of its own; only its children appear.
    Serialize(out, document, false);
    return out;
}

}  // namespace snapvue::html
