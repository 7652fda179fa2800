/*
 * Reads an XML file and exposes its parsed pugixml tree as automation objects. LoadXmlDocument
 * reads a regular file's bytes, and ParseXmlDocument parses them and wraps the result in a
 * Document-kind XmlNode. Every XmlNode made from that document shares one Parsed through a
 * shared_ptr, so the pugi handles it holds stay valid while any node lives. A single class serves
 * all five kinds: each method checks m_kind first, and child nodes are created through Node and
 * Make with the same Parsed.
 */
#include "platform/xml/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"

namespace snapvue {
namespace {

// The parsed tree and the name sourceName reports, jointly owned by every node made from it.
struct Parsed {
    pugi::xml_document document;
    std::wstring sourceName;
};

// Declared ahead because get_text calls it before its definition.
void AppendText(pugi::xml_node node, std::string* all);

// Not an errno value: the path names a fifo, a device or a socket.
constexpr int ENOTREGULAR = -1;

// The bytes of a regular file; 0, ENOTREGULAR or the errno of the failure. A fifo or a device
// is refused before anything is read: either could block or never end.
int ReadRegularFile(const std::string& path, std::string* bytes) {
    // O_NONBLOCK lets the open of a fifo with no writer return at once instead of blocking; it is
    // cleared again before a regular file is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    int result = 0;
    if (fstat(fd, &info) != 0) {
        result = errno;
    } else if (S_ISDIR(info.st_mode)) {
        result = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        result = ENOTREGULAR;
    } else {
        // Restores blocking reads once the descriptor is known to be a regular file.
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        char chunk[65536];
        for (;;) {
            ssize_t got = read(fd, chunk, sizeof chunk);
            // A read cut short by a signal is retried; any other failure stops with its errno,
            // leaving the bytes already read in *bytes.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result = errno;
                break;
            }
            if (got == 0) break;
            bytes->append(chunk, static_cast<size_t>(got));
        }
    }
    return result;
}

enum class NodeKind { Document, Element, ElementList, Attributes, Attribute };

class XmlNode final : public DispatchImpl<IXmlNode, ComBase<IXmlNode>> {
public:
    XmlNode(std::shared_ptr<Parsed> parsed, NodeKind kind)
        : m_parsed(std::move(parsed)), m_kind(kind) {}

    // On success *out receives the new node's reference; on E_OUTOFMEMORY *out is not written,
    // which is why Node starts from null.
    static HRESULT Make(const std::shared_ptr<Parsed>& parsed, NodeKind kind, XmlNode** out,
                        pugi::xml_node node = {}, pugi::xml_attribute attribute = {}) {
        ComPtr<XmlNode> made = MakeComObject<XmlNode>(parsed, kind);
        if (!made) return E_OUTOFMEMORY;
        made->m_node = node;
        made->m_attribute = attribute;
        *out = made.Detach();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_sourceName(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        // Only the document node carries the source name.
        if (m_kind != NodeKind::Document) return E_NOTIMPL;
        return Copy(m_parsed->sourceName, name);
    }

    HRESULT STDMETHODCALLTYPE get_rootElement(IXmlNode** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        if (m_kind != NodeKind::Document) return E_NOTIMPL;
        pugi::xml_node root = m_parsed->document.document_element();
        // S_FALSE with a null element when the document has no element.
        if (!root) return S_FALSE;
        return Node(NodeKind::Element, element, root);
    }

    HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        // An attribute's text is its value, converted from UTF-8.
        if (m_kind == NodeKind::Attribute) return Copy(Utf8ToWide(m_attribute.value()), text);
        if (m_kind != NodeKind::Element) return E_NOTIMPL;
        // Concatenates pcdata and cdata at every depth in document order, skipping comments and
        // processing instructions: <a>x<b>y</b>z</a> gives "xyz".
        try {
            std::string all;
            AppendText(m_node, &all);
            return Copy(Utf8ToWide(all), text);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE get_attributes(IXmlNode** attributes) override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = nullptr;
        if (m_kind != NodeKind::Element) return E_NOTIMPL;
        return Node(NodeKind::Attributes, attributes, m_node);
    }

    HRESULT STDMETHODCALLTYPE getChildElementsByTagName(BSTR name, IXmlNode** list) override {
        if (list == nullptr) return E_POINTER;
        *list = nullptr;
        if (m_kind != NodeKind::Element) return E_NOTIMPL;
        if (name == nullptr) return E_INVALIDARG;
        try {
            // The list is filled once, here, from direct children only; later tree changes are not
            // seen. A name with no match still yields an empty list and S_OK.
            ComPtr<XmlNode> made = MakeComObject<XmlNode>(m_parsed, NodeKind::ElementList);
            if (!made) return E_OUTOFMEMORY;
            // The match is a case-sensitive comparison of UTF-8 bytes.
            const std::string wanted = WideToUtf8(BstrToWstring(name));
            for (pugi::xml_node child : m_node.children()) {
                if (child.type() == pugi::node_element && wanted == child.name()) {
                    made->m_items.push_back(child);
                }
            }
            *list = made.Detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        if (length == nullptr) return E_POINTER;
        *length = 0;
        if (m_kind == NodeKind::ElementList) {
            *length = static_cast<LONG>(m_items.size());
            return S_OK;
        }
        if (m_kind != NodeKind::Attributes) return E_NOTIMPL;
        // Attributes are counted by walking them on each call; nothing is cached.
        for ([[maybe_unused]] pugi::xml_attribute a : m_node.attributes()) ++*length;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE item(LONG index, IXmlNode** node) override {
        if (node == nullptr) return E_POINTER;
        *node = nullptr;
        if (m_kind != NodeKind::ElementList) return E_NOTIMPL;
        // The index is 1-based, so index 1 reads m_items[0]; 0, negative values and indexes past
        // the end give S_FALSE with a null node.
        if (index < 1 || static_cast<size_t>(index) > m_items.size()) return S_FALSE;
        return Node(NodeKind::Element, node, m_items[static_cast<size_t>(index) - 1]);
    }

    HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXmlNode** attribute) override {
        if (attribute == nullptr) return E_POINTER;
        *attribute = nullptr;
        if (m_kind != NodeKind::Attributes) return E_NOTIMPL;
        if (name == nullptr) return E_INVALIDARG;
        try {
            // pugixml returns the first attribute with that name, or an empty handle when there is
            // none.
            pugi::xml_attribute found = m_node.attribute(WideToUtf8(BstrToWstring(name)).c_str());
            if (!found) return S_FALSE;
            return Node(NodeKind::Attribute, attribute, m_node, found);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Length-counted, so embedded NUL characters survive into the BSTR.
    static HRESULT Copy(const std::wstring& text, BSTR* out) {
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // Always writes *out, null on failure, so callers can return its result directly.
    HRESULT Node(NodeKind kind, IXmlNode** out, pugi::xml_node node,
                 pugi::xml_attribute attribute = {}) const {
        XmlNode* made = nullptr;
        HRESULT hr = Make(m_parsed, kind, &made, node, attribute);
        *out = made;
        return hr;
    }

    std::shared_ptr<Parsed> m_parsed;
    NodeKind m_kind;
    // The element for the Element and Attributes kinds; empty for the others.
    pugi::xml_node m_node;
    // Set only for the Attribute kind.
    pugi::xml_attribute m_attribute;
    // Set only for ElementList, as a snapshot taken when the list was made.
    std::vector<pugi::xml_node> m_items;
};

// Recursion depth follows the element nesting of the file.
void AppendText(pugi::xml_node node, std::string* all) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            *all += child.value();
        } else if (child.type() == pugi::node_element) {
            AppendText(child, all);
        }
    }
}

// Counts the '\n' characters before offset, after clamping it to 0..size. For "<a>\n<b>\n" with
// offset 5, one newline lies before it, so the line is 2.
LONG LineOf(const std::string& text, ptrdiff_t offset) {
    if (offset < 0) offset = 0;
    size_t end = std::min(static_cast<size_t>(offset), text.size());
    LONG line = 1;
    for (size_t i = 0; i < end; ++i) line += text[i] == '\n';
    return line;
}

}  // namespace

HRESULT ParseXmlDocument(const std::string& text, const std::wstring& sourceName,
                         IXmlNode** document, XmlLoadError* error) {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    try {
        auto parsed = std::make_shared<Parsed>();
        parsed->sourceName = sourceName;
        // encoding_auto lets pugixml detect the encoding from a byte order mark or declaration.
        pugi::xml_parse_result result = parsed->document.load_buffer(
            text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
        // Well-formed text without an element (for example only a comment) also fails, with its
        // line taken at the end of the text.
        if (!result || !parsed->document.document_element()) {
            if (error != nullptr) {
                error->message =
                    result ? L"No document element found" : Utf8ToWide(result.description());
                error->line =
                    LineOf(text, result ? static_cast<ptrdiff_t>(text.size()) : result.offset);
            }
            return E_FAIL;
        }
        XmlNode* made = nullptr;
        HRESULT hr = XmlNode::Make(parsed, NodeKind::Document, &made);
        *document = made;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadXmlDocument(LPCWSTR path, IXmlNode** document, XmlLoadError* error) {
    // Nulled first, so that *document is null even when the path is null.
    if (document != nullptr) *document = nullptr;
    if (path == nullptr || document == nullptr) return E_POINTER;
    try {
        const std::filesystem::path file(WideToUtf8(path));
        std::error_code ignored;
        auto fail = [error](const char* why, HRESULT hr) {
            if (error != nullptr) {
                error->message = Utf8ToWide(why);
                error->line = 0;
            }
            return hr;
        };
        std::string bytes;
        int code = ReadRegularFile(file.string(), &bytes);
        // EACCES and non-regular files map to E_ACCESSDENIED; every other errno, EISDIR included,
        // maps to ERROR_FILE_NOT_FOUND.
        if (code == ENOTREGULAR) return fail("not a regular file", E_ACCESSDENIED);
        if (code != 0) {
            return fail(std::strerror(code),
                        code == EACCES ? E_ACCESSDENIED : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        }
        // If absolute fails it yields an empty path, and the name given is used instead.
        // lexically_normal removes "." and ".." without touching the filesystem.
        std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
        if (absolute.empty()) absolute = file;
        return ParseXmlDocument(bytes, Utf8ToWide(absolute.lexically_normal().string()), document,
                                error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
