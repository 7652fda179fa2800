#include "platform/mshtml/parser.h"

#include <gumbo.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/base/utf8.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/element.h"

namespace snapvue::html {
namespace {

struct GumboOutputDeleter {
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};
using GumboOutputPtr = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

std::wstring Upper(std::string_view ascii) {
    std::wstring result;
    result.reserve(ascii.size());
    for (char c : ascii) {
        wchar_t w = static_cast<unsigned char>(c);
        if (w >= L'a' && w <= L'z') w = static_cast<wchar_t>(w - L'a' + L'A');
        result.push_back(w);
    }
    return result;
}

std::wstring TagNameOf(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return Upper(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    if (piece.data != nullptr && piece.length > 0) {
        gumbo_tag_from_original_text(&piece);
        std::size_t length = 0;
        while (length < piece.length) {
            char c = piece.data[length];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' ||
                c == '>') {
                break;
            }
            ++length;
        }
        if (length > 0) {
            std::wstring name = Utf8ToWide(std::string_view(piece.data, length));
            for (wchar_t& w : name) {
                if (w >= L'a' && w <= L'z') w = static_cast<wchar_t>(w - L'a' + L'A');
            }
            return name;
        }
    }
    return L"UNKNOWN";
}

ElementNamespace NamespaceOf(GumboNamespaceEnum ns) {
    switch (ns) {
        case GUMBO_NAMESPACE_SVG:
            return ElementNamespace::Svg;
        case GUMBO_NAMESPACE_MATHML:
            return ElementNamespace::MathMl;
        default:
            return ElementNamespace::Html;
    }
}

std::wstring AttributeNameOf(const GumboAttribute& attribute) {
    std::wstring name = Utf8ToWide(attribute.name);
    switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return L"xlink:" + name;
        case GUMBO_ATTR_NAMESPACE_XML:
            return L"xml:" + name;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return name == L"xmlns" ? name : L"xmlns:" + name;
        default:
            return name;
    }
}

// One of our nodes for a gumbo node (children not included); null for kinds we drop.
Node* MakeNode(Document* document, const GumboNode& source) {
    switch (source.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& e = source.v.element;
            Element* element =
                Element::Create(document, TagNameOf(e), NamespaceOf(e.tag_namespace));
            try {
                for (unsigned i = 0; i < e.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<const GumboAttribute*>(e.attributes.data[i]);
                    std::wstring name = AttributeNameOf(*attribute);
                    if (element->FindAttribute(name) == nullptr) {
                        element->SetAttribute(name, Utf8ToWide(attribute->value));
                    }
                }
            } catch (...) {
                Node::DestroyDetached(element);
                throw;
            }
            return element;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            return CharacterNode::Create(document, NodeKind::Text, Utf8ToWide(source.v.text.text));
        case GUMBO_NODE_COMMENT:
            return CharacterNode::Create(document, NodeKind::Comment,
                                         Utf8ToWide(source.v.text.text));
        default:
            return nullptr;
    }
}

const GumboVector* ChildrenOf(const GumboNode& node) {
    if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) {
        return &node.v.element.children;
    }
    if (node.type == GUMBO_NODE_DOCUMENT) return &node.v.document.children;
    return nullptr;
}

// Nodes nest at most this deep below the converted top-level nodes. Deeper ones join the
// parent of the node at the limit, in document order, as browsers' parsers place them: layout
// and every walk of a pathological page then stay within the stack.
constexpr std::size_t kMaxNestingDepth = 512;

// Converts children[first..] into detached top-level nodes in out, building each subtree
// without recursion (documents may nest deeply), in document order.
void ConvertNodes(Document* document, const GumboVector* children, unsigned first,
                  std::vector<Node*>* out) {
    struct Pending {
        const GumboNode* source;
        Node* parent;
        std::size_t depth;  // of the node made from source
    };
    std::vector<Pending> stack;
    // The children of node (at depth) are pushed last first, so that they are made first first.
    auto pushChildren = [&stack](const GumboNode& source, Node* node, std::size_t depth) {
        const GumboVector* children = ChildrenOf(source);
        if (children == nullptr) return;
        const bool atLimit = depth >= kMaxNestingDepth && node->Parent() != nullptr;
        Node* parent = atLimit ? node->Parent() : node;
        const std::size_t childDepth = atLimit ? depth : depth + 1;
        for (unsigned j = children->length; j-- > 0;) {
            stack.push_back({static_cast<const GumboNode*>(children->data[j]), parent, childDepth});
        }
    };
    for (unsigned i = first; children != nullptr && i < children->length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children->data[i]);
        Node* node = MakeNode(document, *child);
        if (node == nullptr) continue;
        try {
            out->push_back(node);
        } catch (...) {
            Node::DestroyDetached(node);
            throw;
        }
        pushChildren(*child, node, 1);
        while (!stack.empty()) {
            Pending current = stack.back();
            stack.pop_back();
            Node* made = MakeNode(document, *current.source);
            if (made == nullptr) continue;
            current.parent->AppendChild(made);
            pushChildren(*current.source, made, current.depth);
        }
    }
}

void ConvertChildren(Document* document, const GumboNode& source, std::vector<Node*>* out) {
    ConvertNodes(document, ChildrenOf(source), 0, out);
}

std::wstring DoctypeText(const GumboDocument& doc) {
    std::wstring text = Utf8ToWide(doc.name);
    if (doc.public_identifier != nullptr && doc.public_identifier[0] != '\0') {
        text += L" PUBLIC \"" + Utf8ToWide(doc.public_identifier) + L"\"";
        if (doc.system_identifier != nullptr && doc.system_identifier[0] != '\0') {
            text += L" \"" + Utf8ToWide(doc.system_identifier) + L"\"";
        }
    } else if (doc.system_identifier != nullptr && doc.system_identifier[0] != '\0') {
        text += L" SYSTEM \"" + Utf8ToWide(doc.system_identifier) + L"\"";
    }
    return text;
}

GumboOutputPtr Parse(const GumboOptions* options, std::string_view utf8) {
    GumboOutput* output = gumbo_parse_with_options(options, utf8.data(), utf8.size());
    if (output == nullptr) throw std::bad_alloc();
    return GumboOutputPtr(output, GumboOutputDeleter{options});
}

GumboOptions BaseOptions() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the errors are not looked at
    return options;
}

// The parser library aborts on some fragments holding "</body>" when the context puts it in
// the in-body mode (an assertion inside the library). In a fragment that end tag is ignored
// anyway (no BODY can be open), so such fragments are parsed as the body of a document instead,
// where the library handles it.
bool FragmentMayAbortParser(GumboTag context, GumboNamespaceEnum ns, std::string_view utf8) {
    if (ns == GUMBO_NAMESPACE_HTML) {
        switch (context) {
            // Contexts whose own modes ignore the end tag before the in-body rules see it.
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_TITLE:
            case GUMBO_TAG_STYLE:
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_IFRAME:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_COLGROUP:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_SELECT:
            case GUMBO_TAG_TEXTAREA:
            case GUMBO_TAG_FRAMESET:
            case GUMBO_TAG_NOFRAMES:
            case GUMBO_TAG_XMP:
            case GUMBO_TAG_NOEMBED:
            case GUMBO_TAG_PLAINTEXT:
                return false;
            default:
                break;
        }
    }
    static constexpr std::string_view kEndBody = "</body";
    for (std::size_t at = utf8.find("</"); at != std::string_view::npos;
         at = utf8.find("</", at + 2)) {
        if (utf8.size() - at < kEndBody.size()) return false;
        bool same = true;
        for (std::size_t i = 2; i < kEndBody.size() && same; ++i) {
            char c = utf8[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == kEndBody[i];
        }
        if (same) return true;
    }
    return false;
}

// The fragment as the content of a document's BODY (or of an SVG or MathML element in it):
// the wrapper's children, then what the parser put after the wrapper (markup that closed it,
// comments after </body> or </html>), in document order.
void ParseFragmentAsBody(Document* document, GumboNamespaceEnum ns, std::string_view utf8,
                         std::vector<Node*>* out) {
    std::string_view prefix = ns == GUMBO_NAMESPACE_SVG      ? "<body><svg>"
                              : ns == GUMBO_NAMESPACE_MATHML ? "<body><math>"
                                                             : "<body>";
    std::string markup(prefix);
    markup.append(utf8);
    GumboOptions options = BaseOptions();
    GumboOutputPtr output = Parse(&options, markup);
    // The chain of wrappers, outermost first: document, HTML root, BODY, the foreign element.
    std::vector<const GumboNode*> chain{output->document, output->root};
    auto firstElement = [](const GumboNode& parent, GumboTag tag) -> const GumboNode* {
        const GumboVector* children = ChildrenOf(parent);
        for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
        }
        return nullptr;
    };
    if (const GumboNode* body = firstElement(*output->root, GUMBO_TAG_BODY)) {
        chain.push_back(body);
        GumboTag foreign = ns == GUMBO_NAMESPACE_SVG      ? GUMBO_TAG_SVG
                           : ns == GUMBO_NAMESPACE_MATHML ? GUMBO_TAG_MATH
                                                          : GUMBO_TAG_UNKNOWN;
        if (foreign != GUMBO_TAG_UNKNOWN) {
            if (const GumboNode* wrapper = firstElement(*body, foreign)) chain.push_back(wrapper);
        }
    }
    ConvertChildren(document, *chain.back(), out);
    for (std::size_t level = chain.size() - 1; level > 0; --level) {
        const GumboNode* inner = chain[level];
        // The HEAD before BODY is the parser's own; only what follows the wrapper counts.
        ConvertNodes(document, ChildrenOf(*chain[level - 1]),
                     static_cast<unsigned>(inner->index_within_parent) + 1, out);
    }
}

}  // namespace

ParsedNodes::~ParsedNodes() {
    for (Node* node : m_nodes) Node::DestroyDetached(node);
}

std::vector<Node*> ParsedNodes::Release() {
    return std::exchange(m_nodes, {});
}

void ParseDocument(Document* document, std::string_view utf8, ParsedNodes* out) {
    GumboOptions options = BaseOptions();
    GumboOutputPtr output = Parse(&options, utf8);
    const GumboDocument& doc = output->document->v.document;
    if (doc.has_doctype) {
        Node* doctype = CharacterNode::Create(document, NodeKind::Doctype, DoctypeText(doc));
        try {
            out->m_nodes.push_back(doctype);
        } catch (...) {
            Node::DestroyDetached(doctype);
            throw;
        }
    }
    ConvertChildren(document, *output->document, &out->m_nodes);
}

void ParseFragment(Document* document, const Element* context, std::string_view utf8,
                   ParsedNodes* out) {
    GumboOptions options = BaseOptions();
    GumboTag tag = GUMBO_TAG_DIV;
    GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML;
    if (context != nullptr) {
        std::string lower = WideToUtf8(context->TagName());
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        GumboTag found = gumbo_tag_enum(lower.c_str());
        if (found != GUMBO_TAG_UNKNOWN) tag = found;
        if (context->Namespace() == ElementNamespace::Svg) ns = GUMBO_NAMESPACE_SVG;
        if (context->Namespace() == ElementNamespace::MathMl) ns = GUMBO_NAMESPACE_MATHML;
    }
    if (FragmentMayAbortParser(tag, ns, utf8)) {
        ParseFragmentAsBody(document, ns, utf8, &out->m_nodes);
        return;
    }
    options.fragment_context = tag;
    options.fragment_namespace = ns;
    GumboOutputPtr output = Parse(&options, utf8);
    // The fragment's nodes are the children of the parser's HTML root.
    ConvertChildren(document, *output->root, &out->m_nodes);
}

}  // namespace snapvue::html
