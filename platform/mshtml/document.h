// A document of the engine: the root of a tree, its source order (the all collection and every
// element's sourceIndex) and its object-model face (IHTMLDocument2, IHTMLDocument3,
// IHTMLDocument4, ICustomDoc; IDispatch serves IHTMLDocument2's members).
//
// Source order is kept as a prefix of the elements in order that is valid up to some length:
// an edit cuts the prefix at the edit's position, and lookups extend it again on demand. So
// edits made from the last element to the first, each followed by lookups before the edited
// position, cost constant time each. Filtered collections (tags, images, applets, names) keep
// filtered prefixes that are cut the same way.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connection_point.h"
#include "platform/mshtml/element.h"

namespace snapvue::html {

class DocumentView;
class HtmlWindow;
class WindowHost;

// Which elements a collection holds: all of them, or those with one of tags (upper case) and,
// when name is set, an id or name attribute equal to it.
struct ElementFilter {
    std::vector<std::wstring> tags;  // empty: any tag
    bool byName = false;
    std::wstring name;

    bool Matches(const Element& element) const;
    bool IsAll() const { return tags.empty() && !byName; }
    std::wstring Key() const;
};

// Told about changes of a tree; the layout and event layers hang here.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // Children of parent were added or removed.
    virtual void OnTreeChanged(Node* parent) = 0;
    // node is about to be destroyed.
    virtual void OnNodeDestroyed(Node* node) = 0;
};

// Ready states, as IHTMLElement2::readyStateValue numbers them.
enum class ReadyState : LONG {
    Uninitialized = 0,
    Loading = 1,
    Loaded = 2,
    Interactive = 3,
    Complete = 4,
};

class Document final : public Node,
                       public IHTMLDocument2,
                       public IHTMLDocument3,
                       public IHTMLDocument4,
                       public ICustomDoc,
                       public IConnectionPointContainer,
                       public IHtmlTreeNode {
public:
    // An empty document (no children) in the state Uninitialized; null when memory runs out.
    static ComPtr<Document> Create(std::wstring url = {});

    // The document object behind an interface pointer of this engine; null otherwise.
    static Document* FromInterface(IUnknown* object);

    // Replaces the whole content with parsed markup; the state becomes Complete.
    // E_OUTOFMEMORY (document unchanged).
    HRESULT LoadHtml(std::string_view utf8);
    // Decodes bytes (byte-order mark, META charset, windows-1252) and loads them.
    HRESULT LoadBytes(std::string_view bytes);

    const std::wstring& Url() const { return m_url; }
    void SetUrl(std::wstring url) { m_url = std::move(url); }
    ReadyState State() const { return m_readyState; }
    void SetState(ReadyState state) { m_readyState = state; }
    UINT CodePage() const { return m_codePage; }
    // The handler set through ICustomDoc (may be null).
    IDocHostUIHandler* UIHandler() const { return m_uiHandler.Get(); }

    Element* DocumentElement() const;
    Element* Body() const;

    // Source order.
    size_t ElementCount();
    Element* ElementAt(size_t index);
    // -1 for an element outside this document's tree.
    LONG SourceIndexOf(const Element* element);

    // Filtered source order; the filter must not be IsAll().
    size_t FilteredCount(const ElementFilter& filter);
    Element* FilteredAt(const ElementFilter& filter, size_t index);

    // How the document is shown (document_view.h) and its window (window.h); both live as long
    // as the document.
    DocumentView& View() { return *m_view; }
    HtmlWindow& Window() { return *m_window; }
    // Installs the browser's host of the window (window_host.h); not owned; null removes it.
    // The browser removes its host before the host goes away.
    void SetWindowHost(WindowHost* host);
    // The point of one of the document event interfaces (events.h), or null.
    ConnectionPoint* EventPoint(REFIID eventIid) const { return m_points->Find(eventIid); }

    // Counts changes of the tree, of attributes and of texts: the layout's cue to recompute.
    uint64_t Generation() const { return m_generation; }
    void Touch() { ++m_generation; }

    // Observers are not owned; remove them before they go away.
    void AddObserver(DocumentObserver* observer);
    void RemoveObserver(DocumentObserver* observer);

    // Called by the tree before an edit at (parent, before) and after it.
    void InvalidateOrderAt(Node* parent, Node* before);
    void NotifyTreeChanged(Node* parent);
    void NotifyNodeDestroyed(Node* node);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddNodeRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseNodeRef(); }

    // IDispatch (IHTMLDocument2's members)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IHTMLDocument2
    HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** p) override;
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE get_images(IHTMLElementCollection** p) override;
    HRESULT STDMETHODCALLTYPE get_applets(IHTMLElementCollection** p) override;
    HRESULT STDMETHODCALLTYPE get_readyState(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) override;
    HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2** p) override;
    HRESULT STDMETHODCALLTYPE elementFromPoint(LONG x, LONG y, IHTMLElement** elementHit) override;

    // IHTMLDocument3
    HRESULT STDMETHODCALLTYPE get_documentElement(IHTMLElement** p) override;

    // IHTMLDocument4: loading documents from URLs needs the URL moniker layer; the browser
    // provides it (SetDocumentUrlLoader). Without a loader: E_NOTIMPL. E_POINTER for a null
    // newDoc, E_INVALIDARG for a null or empty URL.
    HRESULT STDMETHODCALLTYPE createDocumentFromUrl(BSTR bstrUrl, BSTR bstrOptions,
                                                    IHTMLDocument2** newDoc) override;

    // ICustomDoc
    HRESULT STDMETHODCALLTYPE SetUIHandler(IDocHostUIHandler* pUIHandler) override;

    // IConnectionPointContainer: HTMLDocumentEvents and HTMLDocumentEvents2 (events.h).
    // EnumConnectionPoints is not provided (E_NOTIMPL).
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IHtmlTreeNode
    Node* STDMETHODCALLTYPE TreeNode() override { return this; }

private:
    struct FilteredIndex {
        std::vector<Element*> items;
        std::vector<size_t> positions;  // each item's position in the source order
        size_t scanned = 0;             // source-order positions looked at so far
    };

    explicit Document(std::wstring url);
    ~Document() override;

    void RemoveAllChildren();
    // Extends the valid source-order prefix until it holds count elements or the tree ends.
    void ExtendOrder(size_t count);
    FilteredIndex& IndexFor(const ElementFilter& filter);
    bool ExtendFiltered(const ElementFilter& filter, FilteredIndex& index, size_t count);
    void CutOrder(size_t length);
    HRESULT MakeCollection(ElementFilter filter, IHTMLElementCollection** p);

    std::wstring m_url;
    ReadyState m_readyState = ReadyState::Uninitialized;
    UINT m_codePage = 0;
    ComPtr<IDocHostUIHandler> m_uiHandler;
    std::vector<Element*> m_order;  // valid prefix of the source order
    bool m_orderComplete = false;   // m_order holds every element
    std::map<std::wstring, std::unique_ptr<FilteredIndex>> m_filtered;
    std::vector<DocumentObserver*> m_observers;
    uint64_t m_generation = 0;
    std::unique_ptr<ConnectionPointSet> m_points;
    std::unique_ptr<HtmlWindow> m_window;
    std::unique_ptr<DocumentView> m_view;
};

// What IHTMLDocument4::createDocumentFromUrl of from uses to load url (as given): a new document
// with a reference in *newDoc that loads in the background. One loader per process; null
// removes it.
using DocumentUrlLoader = HRESULT (*)(Document* from, std::wstring_view url,
                                      IHTMLDocument2** newDoc);
void SetDocumentUrlLoader(DocumentUrlLoader loader);

// Creates a document from bytes as a browser would receive them (see Document::LoadBytes),
// in the state Complete. E_POINTER, E_OUTOFMEMORY.
HRESULT CreateHtmlDocument(std::string_view bytes, std::wstring_view url, IHTMLDocument2** out);

}  // namespace snapvue::html
