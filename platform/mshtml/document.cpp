/*
 * Implements the document: creation with its event connection points, window and view; loading
 * parsed markup in place of its children; and the COM faces listed in the header. Source order is
 * computed lazily: m_order is a prefix that ExtendOrder grows by walking NextElementInTree from
 * its last element, storing each element's position in the element itself so lookups can check it
 * in constant time. Tag-filtered collections keep their own prefixes in m_filtered, keyed by the
 * sorted tag list. The tree calls InvalidateOrderAt before an edit, and CutOrder shortens every
 * prefix to the part the edit cannot change. The tree then calls NotifyTreeChanged, which bumps
 * the generation and tells the observers.
 */
#include "platform/mshtml/document.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/com/module_lock.h"
#include "platform/mshtml/collection.h"
#include "platform/mshtml/behavior.h"
#include "platform/mshtml/decode.h"
#include "platform/mshtml/dispatch_tables.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/events.h"
#include "platform/mshtml/parser.h"
#include "platform/mshtml/window.h"

namespace snapvue::html {
namespace {

// Copies text into a new BSTR that the caller frees; a null result from the allocation is reported
// as E_OUTOFMEMORY.
HRESULT ReturnText(std::wstring_view text, BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *p != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A null element is still S_OK, with *p set to null; a non-null element gets a node reference that
// the caller owns.
HRESULT ReturnElement(Element* element, IHTMLElement** p) {
    if (p == nullptr) return E_POINTER;
    *p = element;
    if (element != nullptr) element->AddNodeRef();
    return S_OK;
}

}  // namespace

// With a non-empty tags list, the tag must be one of them. With byName set, either the id or the
// name attribute must equal name, and a missing attribute never matches. For example, with tags
// {IMG} and name "a", <IMG name="a"> matches but <IMG id="b"> does not.
bool ElementFilter::Matches(const Element& element) const {
    if (!tags.empty() && std::find(tags.begin(), tags.end(), element.TagName()) == tags.end()) {
        return false;
    }
    if (byName) {
        const std::wstring* id = element.FindAttribute(L"id");
        const std::wstring* nameValue = element.FindAttribute(L"name");
        if ((id == nullptr || *id != name) && (nameValue == nullptr || *nameValue != name)) {
            return false;
        }
    }
    return true;
}

// Sorting makes the order of the tags irrelevant: {OBJECT, APPLET} and {APPLET, OBJECT} both give
// "APPLET,OBJECT," and so share one index. byName and name are not part of the key; byName filters
// never reach IndexFor.
std::wstring ElementFilter::Key() const {
    std::vector<std::wstring> sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    std::wstring key;
    for (const std::wstring& tag : sorted) {
        key += tag;
        key.push_back(L',');
    }
    return key;
}

// The document passes itself as the node's document. The module lock it takes here is held until
// the destructor runs.
Document::Document(std::wstring url) : Node(NodeKind::Document, this), m_url(std::move(url)) {
    LockModule();
}

Document::~Document() {
    RemoveAllChildren();
    UnlockModule();
}

// The reference count is set to 1 before Attach, so the ComPtr owns that single reference. If a
// later allocation throws, returning {} destroys that ComPtr and with it the half-built document.
// The view's constructor registers the view as an observer, so it runs after the window exists.
ComPtr<Document> Document::Create(std::wstring url) {
    ComPtr<Document> document;
    try {
        Document* created = new Document(std::move(url));
        created->m_refs = 1;
        document.Attach(created);
        created->m_points.reset(
            new ConnectionPointSet(static_cast<IConnectionPointContainer*>(created),
                                   {DIID_HTMLDocumentEvents, DIID_HTMLDocumentEvents2}));
        created->m_window = std::make_unique<HtmlWindow>(created);
        created->m_view = std::make_unique<DocumentView>(created);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return document;
}

// Returns null when the interface does not lead to a tree node, or when that node is not a
// document.
Document* Document::FromInterface(IUnknown* object) {
    Node* node = TreeNodeOf(object);
    return node != nullptr && node->Kind() == NodeKind::Document ? static_cast<Document*>(node)
                                                                 : nullptr;
}

// Each Remove detaches the current first child, so the loop ends once the document has no
// children.
void Document::RemoveAllChildren() {
    while (Node* child = FirstChild()) child->Remove();
}

// The markup is parsed into a separate ParsedNodes before the old children are removed, so an
// allocation failure during parsing leaves the previous content in place. The ready state is
// already Complete when the behaviours are requested.
HRESULT Document::LoadHtml(std::string_view utf8) {
    try {
        ParsedNodes parsed;
        ParseDocument(this, utf8, &parsed);
        RemoveAllChildren();
        for (Node* node : parsed.Release()) AppendChild(node);
        m_readyState = ReadyState::Complete;
        // A failed behaviour request leaves the document as loaded.
        RequestBehaviors(*this);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A decoding failure returns before the document is touched. The code page is recorded only when
// the load succeeds.
HRESULT Document::LoadBytes(std::string_view bytes) {
    DecodedDocument decoded;
    HRESULT hr = DecodeDocumentBytes(bytes, &decoded);
    if (FAILED(hr)) return hr;
    hr = LoadHtml(decoded.utf8);
    if (SUCCEEDED(hr)) m_codePage = decoded.codePage;
    return hr;
}

// Text and other non-element children before the root element are skipped.
Element* Document::DocumentElement() const {
    for (Node* child = FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->IsElement()) return child->AsElement();
    }
    return nullptr;
}

// Only direct children of the root element are examined, and the first BODY or FRAMESET wins.
Element* Document::Body() const {
    Element* root = DocumentElement();
    if (root == nullptr) return nullptr;
    for (Node* child = root->FirstChild(); child != nullptr; child = child->NextSibling()) {
        Element* element = child->AsElement();
        if (element != nullptr && (element->HasTag(L"BODY") || element->HasTag(L"FRAMESET"))) {
            return element;
        }
    }
    return nullptr;
}

// The walk starts after the last element in the prefix, or at the document itself when the prefix
// is empty. Each element added records its index in m_orderPosition, which SourceIndexOf checks.
// When count is at most the current size, nothing happens.
void Document::ExtendOrder(size_t count) {
    if (m_orderComplete) return;
    const Node* from = m_order.empty() ? static_cast<const Node*>(this) : m_order.back();
    while (m_order.size() < count) {
        Element* next = from->NextElementInTree();
        if (next == nullptr) {
            m_orderComplete = true;
            return;
        }
        m_order.push_back(next);
        next->m_orderPosition = m_order.size() - 1;
        from = next;
    }
}

size_t Document::ElementCount() {
    // The largest size_t forces the walk to the end of the tree.
    ExtendOrder(static_cast<size_t>(-1));
    return m_order.size();
}

Element* Document::ElementAt(size_t index) {
    // index + 1 would wrap to 0 for this value.
    if (index == static_cast<size_t>(-1)) return nullptr;
    ExtendOrder(index + 1);
    return index < m_order.size() ? m_order[index] : nullptr;
}

// Fast path: the stored position still names this element. After a cut, stale positions fail the
// equality check. Every element in the prefix got its position when it was pushed, so a miss means
// the element lies past the prefix. The walk then goes one element at a time. For example, with a
// prefix of 3 and the element fifth in order, it grows to 4, then to 5, and returns 4.
LONG Document::SourceIndexOf(const Element* element) {
    if (element == nullptr || element->OwnerDocument() != this) return -1;
    size_t position = element->m_orderPosition;
    if (position < m_order.size() && m_order[position] == element) {
        return static_cast<LONG>(position);
    }
    // A detached element would never appear, so this check avoids walking the whole tree for
    // nothing.
    if (!element->IsInDocumentTree()) return -1;
    while (!m_orderComplete) {
        ExtendOrder(m_order.size() + 1);
        if (!m_order.empty() && m_order.back() == element) {
            return static_cast<LONG>(m_order.size() - 1);
        }
    }
    return -1;
}

Document::FilteredIndex& Document::IndexFor(const ElementFilter& filter) {
    // operator[] creates an empty slot for a key seen for the first time.
    std::unique_ptr<FilteredIndex>& slot = m_filtered[filter.Key()];
    if (!slot) slot = std::make_unique<FilteredIndex>();
    return *slot;
}

// Scans source positions from index.scanned, growing m_order one element at a time. It returns
// false when the tree ends before count matches are found. The recorded positions let CutOrder
// drop exactly the matches at or after a cut.
bool Document::ExtendFiltered(const ElementFilter& filter, FilteredIndex& index, size_t count) {
    while (index.items.size() < count) {
        ExtendOrder(index.scanned + 1);
        if (index.scanned >= m_order.size()) return false;
        Element* element = m_order[index.scanned];
        if (filter.Matches(*element)) {
            index.items.push_back(element);
            index.positions.push_back(index.scanned);
        }
        ++index.scanned;
    }
    return true;
}

size_t Document::FilteredCount(const ElementFilter& filter) {
    if (filter.byName) {
        // Names and ids change with attributes, so they are not cached.
        size_t count = 0;
        for (size_t i = 0; Element* element = ElementAt(i); ++i) {
            if (filter.Matches(*element)) ++count;
        }
        return count;
    }
    FilteredIndex& index = IndexFor(filter);
    ExtendFiltered(filter, index, static_cast<size_t>(-1));
    return index.items.size();
}

Element* Document::FilteredAt(const ElementFilter& filter, size_t index) {
    if (filter.byName) {
        size_t seen = 0;
        for (size_t i = 0; Element* element = ElementAt(i); ++i) {
            // seen counts the matches so far, so index 1 returns the second matching element.
            if (filter.Matches(*element) && seen++ == index) return element;
        }
        return nullptr;
    }
    if (index == static_cast<size_t>(-1)) return nullptr;
    FilteredIndex& cache = IndexFor(filter);
    return ExtendFiltered(filter, cache, index + 1) ? cache.items[index] : nullptr;
}

void Document::CutOrder(size_t length) {
    // The flag is reset even when length reaches past the prefix, because an edit may add elements
    // after the current end.
    m_orderComplete = false;
    if (length < m_order.size()) m_order.resize(length);
    for (auto& [key, index] : m_filtered) {
        // Matches are stored in source order, so popping from the back removes every match at or
        // past length. For example, a cut at 5 with positions {1, 4, 7} keeps {1, 4}, and scanning
        // resumes at 5 at the latest.
        while (!index->positions.empty() && index->positions.back() >= length) {
            index->positions.pop_back();
            index->items.pop_back();
        }
        index->scanned = std::min(index->scanned, length);
    }
}

void Document::InvalidateOrderAt(Node* parent, Node* before) {
    // The element preceding the edit point keeps its position, while everything after it may
    // shift. For example, a preceding element valid at position 3 gives CutOrder(4).
    Element* preceding = PrecedingElement(parent, before);
    if (preceding == nullptr) {
        // Only a position at the very start of this document's tree has no preceding element
        // (a detached parent is itself an element).
        CutOrder(0);
        return;
    }
    size_t position = preceding->m_orderPosition;
    // If the preceding element is not in the valid prefix, nothing is cut.
    if (position < m_order.size() && m_order[position] == preceding) CutOrder(position + 1);
    // Otherwise the prefix ends before the position already, or the edit is in a detached tree.
}

void Document::NotifyTreeChanged(Node* parent) {
    // The generation is bumped before observers run, so a layout requested from a callback sees
    // the change.
    Touch();
    for (DocumentObserver* observer : m_observers) observer->OnTreeChanged(parent);
}

void Document::NotifyNodeDestroyed(Node* node) {
    for (DocumentObserver* observer : m_observers) observer->OnNodeDestroyed(node);
}

void Document::AddObserver(DocumentObserver* observer) {
    // Null is ignored. Duplicates are kept, so an observer added twice is notified twice, and
    // RemoveObserver erases every copy.
    if (observer != nullptr) m_observers.push_back(observer);
}

void Document::RemoveObserver(DocumentObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

HRESULT Document::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown and IDispatch both resolve through IHTMLDocument2, so each of the three IIDs yields
    // the same pointer. An unknown IID leaves *object null.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IHTMLDocument2)) {
        *object = static_cast<IHTMLDocument2*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLDocument3)) {
        *object = static_cast<IHTMLDocument3*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLDocument4)) {
        *object = static_cast<IHTMLDocument4*>(this);
    } else if (IsEqualIID(riid, IID_ICustomDoc)) {
        *object = static_cast<ICustomDoc*>(this);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *object = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(riid, IID_IHtmlTreeNode)) {
        *object = static_cast<IHtmlTreeNode*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddNodeRef();
    return S_OK;
}

HRESULT Document::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT Document::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT Document::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                DISPID* rgDispId) {
    // The locale is ignored; names resolve against IHTMLDocument2's table only.
    return DispatchGetIDsOfNames(kHtmlDocument2Info, riid, rgszNames, cNames, rgDispId);
}

HRESULT Document::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) {
    // The IHTMLDocument2 base is the object the dispatch table's members are called on.
    IDispatch* self = static_cast<IHTMLDocument2*>(this);
    return DispatchInvoke(kHtmlDocument2Info, self, dispIdMember, riid, wFlags, pDispParams,
                          pVarResult, pExcepInfo, puArgErr);
}

HRESULT Document::MakeCollection(ElementFilter filter, IHTMLElementCollection** p) {
    return CreateElementCollection(this, std::move(filter), p);
}

HRESULT Document::get_all(IHTMLElementCollection** p) {
    // An empty filter matches every element.
    return MakeCollection(ElementFilter{}, p);
}

HRESULT Document::get_body(IHTMLElement** p) {
    return ReturnElement(Body(), p);
}

HRESULT Document::get_images(IHTMLElementCollection** p) {
    try {
        return MakeCollection(ElementFilter{{L"IMG"}, false, {}}, p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// APPLET and OBJECT elements share one filtered index through the key.
HRESULT Document::get_applets(IHTMLElementCollection** p) {
    try {
        return MakeCollection(ElementFilter{{L"APPLET", L"OBJECT"}, false, {}}, p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Document::get_readyState(BSTR* p) {
    switch (m_readyState) {
        case ReadyState::Uninitialized:
            return ReturnText(L"uninitialized", p);
        case ReadyState::Loading:
            return ReturnText(L"loading", p);
        case ReadyState::Loaded:
            return ReturnText(L"loaded", p);
        case ReadyState::Interactive:
            return ReturnText(L"interactive", p);
        // Complete falls through to the final return, and so would any value outside the enum.
        case ReadyState::Complete:
            break;
    }
    return ReturnText(L"complete", p);
}

HRESULT Document::get_URL(BSTR* p) {
    return ReturnText(m_url, p);
}

// Returns the window created in Create, with a new reference for the caller.
HRESULT Document::get_parentWindow(IHTMLWindow2** p) {
    if (p == nullptr) return E_POINTER;
    *p = m_window.get();
    (*p)->AddRef();
    return S_OK;
}

// The same window object serves as the frames collection.
HRESULT Document::get_frames(IHTMLFramesCollection2** p) {
    if (p == nullptr) return E_POINTER;
    *p = m_window.get();
    (*p)->AddRef();
    return S_OK;
}

HRESULT Document::elementFromPoint(LONG x, LONG y, IHTMLElement** elementHit) {
    if (elementHit == nullptr) return E_POINTER;
    *elementHit = nullptr;
    try {
        // x and y are viewport coordinates, which the view maps through its client edge and scroll
        // position.
        return ReturnElement(m_view->HitTest(x, y), elementHit);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void Document::SetWindowHost(WindowHost* host) {
    m_window->SetHost(host);
}

HRESULT Document::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // The out pointer is cleared even though the call fails.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT Document::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points->FindConnectionPoint(riid, ppCP);
}

HRESULT Document::get_documentElement(IHTMLElement** p) {
    return ReturnElement(DocumentElement(), p);
}

namespace {
// Atomic so that a loader stored on one thread is read whole on another.
std::atomic<DocumentUrlLoader> g_urlLoader{nullptr};
}  // namespace

void SetDocumentUrlLoader(DocumentUrlLoader loader) {
    g_urlLoader.store(loader);
}

HRESULT Document::createDocumentFromUrl(BSTR bstrUrl, BSTR, IHTMLDocument2** newDoc) {
    if (newDoc == nullptr) return E_POINTER;
    *newDoc = nullptr;
    // bstrOptions is not used.
    if (bstrUrl == nullptr || bstrUrl[0] == L'\0') return E_INVALIDARG;
    DocumentUrlLoader loader = g_urlLoader.load();
    if (loader == nullptr) return E_NOTIMPL;
    return loader(this, bstrUrl, newDoc);
}

HRESULT Document::SetUIHandler(IDocHostUIHandler* pUIHandler) {
    // The ComPtr holds a reference to the handler; null clears it.
    m_uiHandler = pUIHandler;
    return S_OK;
}

HRESULT CreateHtmlDocument(std::string_view bytes, std::wstring_view url, IHTMLDocument2** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComPtr<Document> document;
    try {
        document = Document::Create(std::wstring(url));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Create reports an out-of-memory failure as null rather than by throwing.
    if (!document) return E_OUTOFMEMORY;
    HRESULT hr = document->LoadBytes(bytes);
    // On a failed load, the ComPtr releases the only reference and the document is destroyed.
    if (FAILED(hr)) return hr;
    *out = document.Detach();
    return S_OK;
}

}  // namespace snapvue::html
