// An element of the tree and its object-model face: IHTMLElement, IHTMLElement2 and
// IHTMLDOMNode for every element, plus IHTMLMapElement (MAP), IHTMLImgElement (IMG),
// IHTMLOptionButtonElement (INPUT of type radio or checkbox) and IHTMLFrameBase (FRAME, IFRAME).
// IDispatch serves the members of IHTMLElement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mshtml/mshtml.h"
#include "platform/mshtml/node.h"

namespace snapvue::html {

class Style;
class DocumentView;
struct LayoutBox;

enum class ElementNamespace : BYTE { Html, Svg, MathMl };

struct Attribute {
    std::wstring name;  // as parsed (lower case for HTML attributes)
    std::wstring value;
};

// Our own interface, answered by every node object of this engine, to reach the tree node
// behind an interface pointer.
struct IHtmlTreeNode : IUnknown {
    virtual Node* STDMETHODCALLTYPE TreeNode() = 0;
};
SNAPVUE_INTERFACE_ID(IHtmlTreeNode, IUnknown,
                     {0x5A17E001, 0x3C0D, 0x4E3A, {0x9B, 0x61, 0x2D, 0x74, 0x10, 0x8E, 0x55, 0x01}})

// The tree node behind an interface pointer of this engine; null for anything else.
Node* TreeNodeOf(IUnknown* object);

// Interfaces that another layer adds to elements (the browser's IWebBrowser2 on FRAME and IFRAME
// elements): asked by Element::QueryInterface for interfaces it does not know itself. It returns
// S_OK with a reference in *object, or E_NOINTERFACE. One provider per process; null removes it.
using ElementInterfaceProvider = HRESULT (*)(Element* element, REFIID riid, void** object);
void SetElementInterfaceProvider(ElementInterfaceProvider provider);

class Element final : public Node,
                      public IHTMLElement,
                      public IHTMLElement2,
                      public IHTMLDOMNode,
                      public IHTMLMapElement,
                      public IHTMLImgElement,
                      public IHTMLOptionButtonElement,
                      public IHTMLFrameBase,
                      public IHtmlTreeNode {
public:
    // A detached element; tagName in upper case. std::bad_alloc escapes to the caller's guard.
    static Element* Create(Document* document, std::wstring tagName,
                           ElementNamespace ns = ElementNamespace::Html);

    const std::wstring& TagName() const { return m_tagName; }
    ElementNamespace Namespace() const { return m_namespace; }
    bool HasTag(std::wstring_view upperTag) const {
        return m_namespace == ElementNamespace::Html && m_tagName == upperTag;
    }

    const std::vector<Attribute>& Attributes() const { return m_attributes; }
    // The attribute's value by name (without regard to case), or null.
    const std::wstring* FindAttribute(std::wstring_view name) const;
    // Sets (or adds, at the end) an attribute; the name compares without regard to case.
    void SetAttribute(std::wstring_view name, std::wstring value);
    void RemoveAttribute(std::wstring_view name);
    // The value of an attribute, empty when missing.
    std::wstring AttributeOr(std::wstring_view name, std::wstring_view fallback = {}) const;

    // Source index in the owning document, -1 outside the tree.
    LONG SourceIndex() const;

    // The engine's serialisations.
    std::wstring OuterHtml() const;
    std::wstring InnerHtml() const;

    // Void elements have no content and no end tag.
    bool IsVoid() const;

    // A copy outside the tree; children too when deep.
    Element* Clone(bool deep) const;

    // Called by the element's style object when it goes away.
    void DetachStyle(Style* style);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddNodeRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseNodeRef(); }

    // IDispatch (IHTMLElement's members)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IHTMLElement
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR strAttributeName, LONG lFlags,
                                           VARIANT* AttributeValue) override;
    HRESULT STDMETHODCALLTYPE get_id(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_parentElement(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override;
    HRESULT STDMETHODCALLTYPE get_document(IDispatch** p) override;
    HRESULT STDMETHODCALLTYPE get_sourceIndex(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_outerHTML(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_outerHTML(BSTR v) override;
    HRESULT STDMETHODCALLTYPE insertAdjacentHTML(BSTR where, BSTR html) override;
    // Geometry (element_geometry.cpp)
    HRESULT STDMETHODCALLTYPE get_offsetLeft(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_offsetTop(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_offsetWidth(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_offsetHeight(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_offsetParent(IHTMLElement** p) override;

    // IHTMLElement2
    HRESULT STDMETHODCALLTYPE get_readyStateValue(LONG* p) override;
    HRESULT STDMETHODCALLTYPE getBoundingClientRect(IHTMLRect** pRect) override;
    HRESULT STDMETHODCALLTYPE put_scrollTop(LONG v) override;
    HRESULT STDMETHODCALLTYPE get_scrollTop(LONG* p) override;
    HRESULT STDMETHODCALLTYPE put_scrollLeft(LONG v) override;
    HRESULT STDMETHODCALLTYPE get_scrollLeft(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_scrollWidth(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_scrollHeight(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_clientWidth(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_clientHeight(LONG* p) override;

    // IHTMLDOMNode
    HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* p) override;
    HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT v) override;
    HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL fDeep, IHTMLDOMNode** clonedNode) override;
    HRESULT STDMETHODCALLTYPE replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** node) override;

    // IHTMLMapElement, IHTMLImgElement, IHTMLOptionButtonElement, IHTMLFrameBase
    HRESULT STDMETHODCALLTYPE get_name(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_useMap(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_src(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_value(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_scrolling(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_frameBorder(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_noResize(VARIANT_BOOL* p) override;

    // IHtmlTreeNode
    Node* STDMETHODCALLTYPE TreeNode() override { return this; }

private:
    Element(Document* document, std::wstring tagName, ElementNamespace ns);
    ~Element() override;

    bool IsOptionButton() const;
    // BODY or HTML: the element whose scroll position is the document's.
    bool ScrollsDocument() const;
    // The box offsets count from: the offset parent's, or none (the document's origin).
    const LayoutBox* OffsetOrigin(DocumentView& view, const LayoutBox& box) const;
    // A geometry number read under the OOM guard: E_POINTER for null.
    template <class Read>
    HRESULT Metric(LONG* p, Read read);
    // Parses markup in the context of contextElement and inserts the nodes before reference
    // under parent. Leaves the tree unchanged on failure.
    HRESULT InsertMarkup(Element* context, Node* parent, Node* reference, BSTR markup);
    HRESULT AttributeText(std::wstring_view name, BSTR* p, std::wstring_view fallback = {});

    std::wstring m_tagName;
    ElementNamespace m_namespace;
    std::vector<Attribute> m_attributes;
    Style* m_style = nullptr;  // not owned: the style object holds this element
    // Position in the document's source order, valid while the document says so.
    size_t m_orderPosition = static_cast<size_t>(-1);

    friend class Document;
};

}  // namespace snapvue::html
