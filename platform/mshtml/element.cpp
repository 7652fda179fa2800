/*
 * Gives tree elements their object-model interfaces, on top of a flat attribute list that is
 * searched without regard to case. getAttribute sorts each attribute into a switch, a number, a
 * size kept as text or plain text, and returns it as a VARIANT of that kind. The markup setters
 * first parse the whole fragment into ParsedNodes and only then link the nodes in, so a failed
 * parse leaves the tree as it was. QueryInterface gives out interfaces by tag and passes unknown
 * ones to the registered provider. Every interface shares the node's reference count, and the
 * methods turn std::bad_alloc into E_OUTOFMEMORY.
 */
#include "platform/mshtml/element.h"

#include <atomic>
#include <cwctype>
#include <new>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/mshtml/dispatch_tables.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/parser.h"
#include "platform/mshtml/serializer.h"
#include "platform/mshtml/style.h"

namespace snapvue::html {
namespace {

// A linear scan with a case-insensitive compare, so "BORDER" and "border" both match.
bool IsOneOf(std::wstring_view name, std::initializer_list<std::wstring_view> names) {
    for (std::wstring_view candidate : names) {
        if (EqualsIgnoringCase(name, candidate)) return true;
    }
    return false;
}

// Attributes whose property is a number.
bool IsIntegerAttribute(const Element& element, std::wstring_view name) {
    // These names are numbers on any element.
    if (IsOneOf(name,
                {L"hspace", L"vspace", L"border", L"tabindex", L"maxlength", L"size", L"colspan",
                 L"rowspan", L"cellspacing", L"cellpadding", L"span", L"start", L"loop"})) {
        return true;
    }
    // Width and height are numbers only on IMG and INPUT. HasTag also requires the HTML namespace,
    // so an SVG element named IMG does not count.
    return (element.HasTag(L"IMG") || element.HasTag(L"INPUT")) &&
           IsOneOf(name, {L"width", L"height"});
}

// Attributes whose property is a switch.
bool IsBooleanAttribute(std::wstring_view name) {
    return IsOneOf(name, {L"checked", L"disabled", L"readonly", L"selected", L"multiple", L"nowrap",
                          L"noresize", L"compact", L"defer", L"ismap", L"noshade", L"declare"});
}

// Sizes of embedded objects and tables are text properties, empty when not written.
bool IsTextSizeAttribute(const Element& element, std::wstring_view name) {
    // On the tags listed below, a missing width or height comes back as an empty string rather
    // than null.
    if (!IsOneOf(name, {L"width", L"height"})) return false;
    for (std::wstring_view tag : {L"APPLET", L"OBJECT", L"EMBED", L"IFRAME", L"FRAME", L"TABLE",
                                  L"TD", L"TH", L"COL", L"HR"}) {
        if (element.HasTag(tag)) return true;
    }
    return false;
}

// The leading decimal number of text (blanks and a sign allowed, as _wtoi reads it).
bool ParseLeadingInteger(std::wstring_view text, LONG* value) {
    // For example, "  -12px" gives -12, "+" alone or "abc" gives false, and "99999999999" clamps
    // to 2147483647.
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long number = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        // Digits stop adding once the value passes 2^31, which keeps the long long from
        // overflowing on long runs of digits while the result still clamps correctly below. For
        // example, "-2147483648" builds 2147483648, and negating it lands exactly on the lower
        // bound.
        if (number < 0x80000000LL) number = number * 10 + (text[i] - L'0');
    }
    if (digits == 0) return false;
    if (negative) number = -number;
    if (number > 0x7FFFFFFFLL) number = 0x7FFFFFFFLL;
    if (number < -0x80000000LL) number = -0x80000000LL;
    *value = static_cast<LONG>(number);
    return true;
}

// *p is cleared before the allocation, so a failed copy leaves the caller with null.
HRESULT ReturnText(std::wstring_view text, BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr) return E_OUTOFMEMORY;
    *p = copy;
    return S_OK;
}

}  // namespace

// Asks for the engine's own IHtmlTreeNode, so foreign objects give null. The returned pointer
// carries no reference of its own; the temporary one is released on return.
Node* TreeNodeOf(IUnknown* object) {
    if (object == nullptr) return nullptr;
    ComPtr<IHtmlTreeNode> node;
    if (FAILED(object->QueryInterface(IID_IHtmlTreeNode,
                                      reinterpret_cast<void**>(node.GetAddressOf())))) {
        return nullptr;
    }
    return node->TreeNode();
}

Element::Element(Document* document, std::wstring tagName, ElementNamespace ns)
    : Node(NodeKind::Element, document), m_tagName(std::move(tagName)), m_namespace(ns) {}

Element::~Element() = default;

// Plain new: std::bad_alloc reaches the caller, which guards against it.
Element* Element::Create(Document* document, std::wstring tagName, ElementNamespace ns) {
    return new Element(document, std::move(tagName), ns);
}

// Returns the first match, compared without regard to case.
const std::wstring* Element::FindAttribute(std::wstring_view name) const {
    for (const Attribute& attribute : m_attributes) {
        if (EqualsIgnoringCase(attribute.name, name)) return &attribute.value;
    }
    return nullptr;
}

// The document is touched before the search, even when the value ends up unchanged. A replaced
// attribute keeps its place, and a new one goes to the end.
void Element::SetAttribute(std::wstring_view name, std::wstring value) {
    OwnerDocument()->Touch();
    for (Attribute& attribute : m_attributes) {
        if (EqualsIgnoringCase(attribute.name, name)) {
            attribute.value = std::move(value);
            return;
        }
    }
    m_attributes.push_back({std::wstring(name), std::move(value)});
}

// Touches the document even when no attribute of that name exists.
void Element::RemoveAttribute(std::wstring_view name) {
    OwnerDocument()->Touch();
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (EqualsIgnoringCase(it->name, name)) {
            m_attributes.erase(it);
            return;
        }
    }
}

std::wstring Element::AttributeOr(std::wstring_view name, std::wstring_view fallback) const {
    const std::wstring* value = FindAttribute(name);
    return value != nullptr ? *value : std::wstring(fallback);
}

LONG Element::SourceIndex() const {
    return OwnerDocument()->SourceIndexOf(this);
}

std::wstring Element::OuterHtml() const {
    return SerializeOuter(*this);
}

std::wstring Element::InnerHtml() const {
    return SerializeInner(*this);
}

// An exact, case-sensitive compare against upper-case names, and only for HTML elements.
bool Element::IsVoid() const {
    if (m_namespace != ElementNamespace::Html) return false;
    for (std::wstring_view tag :
         {L"AREA", L"BASE", L"BASEFONT", L"BGSOUND", L"BR", L"COL", L"EMBED", L"FRAME", L"HR",
          L"IMG", L"INPUT", L"KEYGEN", L"LINK", L"META", L"PARAM", L"SOURCE", L"TRACK", L"WBR"}) {
        if (m_tagName == tag) return true;
    }
    return false;
}

// True only for an INPUT whose type attribute says radio or checkbox, in any case. A missing type
// is not enough.
bool Element::IsOptionButton() const {
    if (!HasTag(L"INPUT")) return false;
    const std::wstring* type = FindAttribute(L"type");
    return type != nullptr &&
           (EqualsIgnoringCase(*type, L"radio") || EqualsIgnoringCase(*type, L"checkbox"));
}

// Uses an explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
// Children are appended in sibling order before their own subtrees are handled, so each parent
// keeps its order even though subtrees are finished last in, first out.
Element* Element::Clone(bool deep) const {
    Element* copy = Create(OwnerDocument(), m_tagName, m_namespace);
    try {
        copy->m_attributes = m_attributes;
        if (!deep) return copy;
        // Copies the subtree level by level without recursion.
        std::vector<std::pair<const Node*, Node*>> pending{{this, copy}};
        while (!pending.empty()) {
            auto [source, target] = pending.back();
            pending.pop_back();
            for (const Node* child = source->FirstChild(); child != nullptr;
                 child = child->NextSibling()) {
                Node* made = nullptr;
                if (const Element* element = child->AsElement()) {
                    Element* e = Create(OwnerDocument(), element->m_tagName, element->m_namespace);
                    made = e;
                    // Each new element is linked before its attributes are copied, so if that copy
                    // throws, the element already belongs to copy and is destroyed along with it.
                    target->AppendChild(made);
                    e->m_attributes = element->m_attributes;
                    pending.emplace_back(child, made);
                } else {
                    made = CharacterNode::Create(OwnerDocument(), child->Kind(), child->Data());
                    target->AppendChild(made);
                }
            }
        }
        return copy;
    } catch (...) {
        // Destroys the partial copy, then rethrows.
        DestroyDetached(copy);
        throw;
    }
}

// Clears the pointer only when the departing style is the cached one.
void Element::DetachStyle(Style* style) {
    if (m_style == style) m_style = nullptr;
}

namespace {
// The atomic keeps the load and the store from racing when the provider is set on another thread.
std::atomic<ElementInterfaceProvider> g_interfaceProvider{nullptr};
}  // namespace

void SetElementInterfaceProvider(ElementInterfaceProvider provider) {
    g_interfaceProvider.store(provider);
}

// IUnknown and IDispatch both resolve to the IHTMLElement base. The tag-specific interfaces are
// refused for elements of other tags.
HRESULT Element::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IHTMLElement)) {
        *object = static_cast<IHTMLElement*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLElement2)) {
        *object = static_cast<IHTMLElement2*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLDOMNode)) {
        *object = static_cast<IHTMLDOMNode*>(this);
    } else if (IsEqualIID(riid, IID_IHtmlTreeNode)) {
        *object = static_cast<IHtmlTreeNode*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLMapElement) && HasTag(L"MAP")) {
        *object = static_cast<IHTMLMapElement*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLImgElement) && HasTag(L"IMG")) {
        *object = static_cast<IHTMLImgElement*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLOptionButtonElement) && IsOptionButton()) {
        *object = static_cast<IHTMLOptionButtonElement*>(this);
    } else if (IsEqualIID(riid, IID_IHTMLFrameBase) && (HasTag(L"FRAME") || HasTag(L"IFRAME"))) {
        *object = static_cast<IHTMLFrameBase*>(this);
    } else if (ElementInterfaceProvider provider = g_interfaceProvider.load()) {
        // The provider returns its own reference, so this path skips AddNodeRef.
        return provider(this, riid, object);
    } else {
        return E_NOINTERFACE;
    }
    // Every interface given out above shares the node's reference count.
    AddNodeRef();
    return S_OK;
}

HRESULT Element::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT Element::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT Element::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                               DISPID* rgDispId) {
    return DispatchGetIDsOfNames(kHtmlElementInfo, riid, rgszNames, cNames, rgDispId);
}

HRESULT Element::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) {
    // The cast fixes which base IDispatch DispatchInvoke calls through, so that it matches
    // kHtmlElementInfo.
    IDispatch* self = static_cast<IHTMLElement*>(this);
    return DispatchInvoke(kHtmlElementInfo, self, dispIdMember, riid, wFlags, pDispParams,
                          pVarResult, pExcepInfo, puArgErr);
}

// Flag 1 matches the name exactly, with case. Flag 2 returns the raw text, or VT_NULL when the
// attribute is missing. Without flags, the value is typed. For example, border="3px" gives VT_I4
// 3, border="thin" gives the text "thin", a missing width on a TABLE gives "", and width="50%" on
// an IMG gives 50.
HRESULT Element::getAttribute(BSTR strAttributeName, LONG lFlags, VARIANT* AttributeValue) {
    if (AttributeValue == nullptr) return E_POINTER;
    // Initialised before any check, so every failure leaves a VT_EMPTY result.
    VariantInit(AttributeValue);
    if (strAttributeName == nullptr || SysStringLen(strAttributeName) == 0) return E_INVALIDARG;
    std::wstring_view name = BstrView(strAttributeName);
    const std::wstring* value = nullptr;
    if ((lFlags & 1) != 0) {
        for (const Attribute& attribute : m_attributes) {
            // There is no break, so the last exact match wins.
            if (attribute.name == name) value = &attribute.value;
        }
    } else {
        value = FindAttribute(name);
    }
    if ((lFlags & 2) != 0) {
        if (value == nullptr) {
            AttributeValue->vt = VT_NULL;
            return S_OK;
        }
        AttributeValue->bstrVal =
            SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
        if (AttributeValue->bstrVal == nullptr) return E_OUTOFMEMORY;
        AttributeValue->vt = VT_BSTR;
        return S_OK;
    }
    // Switches report presence only: checked="false" still reads as VARIANT_TRUE.
    if (IsBooleanAttribute(name)) {
        AttributeValue->vt = VT_BOOL;
        AttributeValue->boolVal = value != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (value == nullptr) {
        if (!IsTextSizeAttribute(*this, name)) {
            AttributeValue->vt = VT_NULL;
            return S_OK;
        }
        AttributeValue->vt = VT_BSTR;
        AttributeValue->bstrVal = SysAllocString(L"");
        return AttributeValue->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    LONG number = 0;
    // A number attribute without leading digits falls through and is returned as text.
    if (IsIntegerAttribute(*this, name) && ParseLeadingInteger(*value, &number)) {
        AttributeValue->vt = VT_I4;
        AttributeValue->lVal = number;
        return S_OK;
    }
    BSTR text = SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
    if (text == nullptr) return E_OUTOFMEMORY;
    AttributeValue->vt = VT_BSTR;
    AttributeValue->bstrVal = text;
    return S_OK;
}

HRESULT Element::AttributeText(std::wstring_view name, BSTR* p, std::wstring_view fallback) {
    const std::wstring* value = FindAttribute(name);
    return ReturnText(value != nullptr ? std::wstring_view(*value) : fallback, p);
}

HRESULT Element::get_id(BSTR* p) {
    return AttributeText(L"id", p);
}

HRESULT Element::get_tagName(BSTR* p) {
    return ReturnText(m_tagName, p);
}

// Returns null for an element with no parent element. When there is one, the caller gets a
// reference.
HRESULT Element::get_parentElement(IHTMLElement** p) {
    if (p == nullptr) return E_POINTER;
    Element* parent = ParentElement();
    *p = parent;
    if (parent != nullptr) parent->AddNodeRef();
    return S_OK;
}

// m_style is a weak cache. The first call creates the style and hands the caller its only
// reference. While that object lives, later calls share it. Once it goes away, DetachStyle clears
// the cache and the next call makes a new one.
HRESULT Element::get_style(IHTMLStyle** p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (m_style == nullptr) {
        ComPtr<Style> style = MakeComObject<Style>(this);
        if (!style) return E_OUTOFMEMORY;
        m_style = style.Get();
        *p = style.Detach();
        return S_OK;
    }
    m_style->AddRef();
    *p = m_style;
    return S_OK;
}

HRESULT Element::get_document(IDispatch** p) {
    if (p == nullptr) return E_POINTER;
    IHTMLDocument2* document = OwnerDocument();
    document->AddRef();
    *p = document;
    return S_OK;
}

// SourceIndex may allocate, so the call sits under the OOM guard.
HRESULT Element::get_sourceIndex(LONG* p) {
    if (p == nullptr) return E_POINTER;
    try {
        *p = SourceIndex();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Element::get_innerHTML(BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    try {
        return ReturnText(InnerHtml(), p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Element::get_outerHTML(BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    try {
        return ReturnText(OuterHtml(), p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ParseFragment builds every node before any of them is linked, so running out of memory only ever
// discards the parsed nodes.
HRESULT Element::InsertMarkup(Element* context, Node* parent, Node* reference, BSTR markup) {
    try {
        ParsedNodes parsed;
        ParseFragment(OwnerDocument(), context, WideToUtf8(BstrView(markup)), &parsed);
        // Linking allocates nothing, so from here on the edit cannot fail half-way.
        for (Node* node : parsed.Release()) parent->InsertBefore(node, reference);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Void elements have no content to replace. The markup is parsed before the old children are
// removed, so a failed parse keeps the old content.
HRESULT Element::put_innerHTML(BSTR v) {
    if (IsVoid()) return E_FAIL;
    try {
        ParsedNodes parsed;
        ParseFragment(OwnerDocument(), this, WideToUtf8(BstrView(v)), &parsed);
        while (Node* child = FirstChild()) child->Remove();
        for (Node* node : parsed.Release()) AppendChild(node);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Fails for an element whose parent is not an element, such as the root. The new nodes go in
// before this element, which is then removed.
HRESULT Element::put_outerHTML(BSTR v) {
    Element* parent = ParentElement();
    if (parent == nullptr) return E_FAIL;
    ComPtr<IHTMLElement> self(this);  // the element outlives its removal below
    HRESULT hr = InsertMarkup(parent, parent, this, v);
    if (FAILED(hr)) return hr;
    Remove();
    return S_OK;
}

// The position names compare without regard to case. The outer positions parse in the parent's
// context, and the inner ones in this element's context. For afterEnd on the last child,
// NextSibling is null and the nodes are appended. Any other position gives E_INVALIDARG.
HRESULT Element::insertAdjacentHTML(BSTR where, BSTR html) {
    std::wstring_view position = BstrView(where);
    Element* parent = ParentElement();
    if (EqualsIgnoringCase(position, L"beforeBegin")) {
        if (parent == nullptr) return E_FAIL;
        return InsertMarkup(parent, parent, this, html);
    }
    if (EqualsIgnoringCase(position, L"afterEnd")) {
        if (parent == nullptr) return E_FAIL;
        return InsertMarkup(parent, parent, NextSibling(), html);
    }
    if (EqualsIgnoringCase(position, L"afterBegin")) {
        if (IsVoid()) return E_FAIL;
        return InsertMarkup(this, this, FirstChild(), html);
    }
    if (EqualsIgnoringCase(position, L"beforeEnd")) {
        if (IsVoid()) return E_FAIL;
        return InsertMarkup(this, this, nullptr, html);
    }
    return E_INVALIDARG;
}

HRESULT Element::get_readyStateValue(LONG* p) {
    if (p == nullptr) return E_POINTER;
    *p = static_cast<LONG>(OwnerDocument()->State());
    return S_OK;
}

// Elements have no node value: the getter always gives VT_NULL and the setter ignores its
// argument.
HRESULT Element::get_nodeValue(VARIANT* p) {
    if (p == nullptr) return E_POINTER;
    VariantInit(p);
    p->vt = VT_NULL;
    return S_OK;
}

HRESULT Element::put_nodeValue(VARIANT) {
    return S_OK;
}

HRESULT Element::cloneNode(VARIANT_BOOL fDeep, IHTMLDOMNode** clonedNode) {
    if (clonedNode == nullptr) return E_POINTER;
    *clonedNode = nullptr;
    try {
        // The copy comes out detached. The reference added next is the caller's.
        Element* copy = Clone(fDeep != VARIANT_FALSE);
        copy->AddNodeRef();
        *clonedNode = copy;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Rejects non-elements, nodes of another document and a replacement that contains this element,
// since inserting it here would put an ancestor inside its own subtree.
HRESULT Element::replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** node) {
    if (node != nullptr) *node = nullptr;
    Node* other = TreeNodeOf(replacement);
    if (other == nullptr || !other->IsElement() || other->OwnerDocument() != OwnerDocument() ||
        other->Contains(this)) {
        return E_INVALIDARG;
    }
    Node* parent = Parent();
    if (parent == nullptr) return E_FAIL;
    // Both references keep the nodes alive while they are unlinked. The replacement leaves its old
    // place, is put where this element stood, and this element is removed.
    ComPtr<IHTMLDOMNode> self(this);
    ComPtr<IHTMLDOMNode> keep(replacement);
    if (other != this) {
        other->Remove();
        parent->InsertBefore(other, this);
        Remove();
    }
    // The caller receives the replaced element with a reference.
    if (node != nullptr) *node = self.Detach();
    return S_OK;
}

HRESULT Element::get_name(BSTR* p) {
    return AttributeText(L"name", p);
}

HRESULT Element::get_useMap(BSTR* p) {
    return AttributeText(L"usemap", p);
}

HRESULT Element::get_src(BSTR* p) {
    return AttributeText(L"src", p);
}

// A missing value reads as "on".
HRESULT Element::get_value(BSTR* p) {
    return AttributeText(L"value", p, L"on");
}

// A missing scrolling attribute reads as "auto".
HRESULT Element::get_scrolling(BSTR* p) {
    return AttributeText(L"scrolling", p, L"auto");
}

HRESULT Element::get_frameBorder(BSTR* p) {
    return AttributeText(L"frameborder", p);
}

// True when the attribute is present, whatever its value.
HRESULT Element::get_noResize(VARIANT_BOOL* p) {
    if (p == nullptr) return E_POINTER;
    *p = FindAttribute(L"noresize") != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace snapvue::html
