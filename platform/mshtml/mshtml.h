// The HTML engine's object model: documents, elements, nodes, element collections and styles,
// with the published IIDs of the engine. Only the members the product calls are declared; the
// member order is ours. Dual interfaces (those the product may reach through IDispatch) have
// metadata tables in dispatch_tables.h.
//
// Errors common to every member: E_POINTER for a null out-parameter. Strings come back as new
// BSTRs the caller frees; interface out-parameters carry a new reference (or null).
#pragma once

#include "platform/com/dispatch.h"

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLStyle;
struct IHTMLDocument2;
struct IHTMLDOMNode;
struct IHTMLWindow2;
struct IHTMLFramesCollection2;
struct IHTMLLocation;
struct IHTMLEventObj;
struct IHTMLRect;

// The document: its element collections, its body and address, and its load state.
struct IHTMLDocument2 : IDispatch {
    // Every element of the document in source order (a live collection).
    virtual HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** p) = 0;
    // The BODY or FRAMESET element; null (S_OK) when the document has neither.
    virtual HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) = 0;
    // The IMG elements (live).
    virtual HRESULT STDMETHODCALLTYPE get_images(IHTMLElementCollection** p) = 0;
    // The APPLET and OBJECT elements (live).
    virtual HRESULT STDMETHODCALLTYPE get_applets(IHTMLElementCollection** p) = 0;
    // "uninitialized", "loading", "loaded", "interactive" or "complete".
    virtual HRESULT STDMETHODCALLTYPE get_readyState(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) = 0;
    // The document's window (never null).
    virtual HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) = 0;
    // The windows of the document's frames (the window itself, as a collection).
    virtual HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2** p) = 0;
    // The topmost element at a point in the window's client coordinates (absolutely positioned
    // boxes above the flow, later elements above earlier ones); the BODY (or FRAMESET) when no
    // other element is there; null (S_OK) outside the window's client area.
    virtual HRESULT STDMETHODCALLTYPE elementFromPoint(LONG x, LONG y,
                                                       IHTMLElement** elementHit) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLDocument2, IDispatch,
                     {0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}})

struct IHTMLDocument3 : IDispatch {
    // The root (HTML) element; null when the document has none.
    virtual HRESULT STDMETHODCALLTYPE get_documentElement(IHTMLElement** p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLDocument3, IDispatch,
                     {0x3050F485, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

struct IHTMLDocument4 : IDispatch {
    // A new document loaded from a URL.
    virtual HRESULT STDMETHODCALLTYPE createDocumentFromUrl(BSTR bstrUrl, BSTR bstrOptions,
                                                            IHTMLDocument2** newDoc) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLDocument4, IDispatch,
                     {0x3050F69A, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

struct IHTMLElement : IDispatch {
    // lFlags & 1: the name compares exactly (else without regard to case). lFlags & 2: the
    // value as written, a string (VT_NULL when missing). Otherwise the value is typed as the
    // element's property would be (numbers as VT_I4, switches as VT_BOOL, text as VT_BSTR); a
    // missing attribute gives VT_NULL, except WIDTH and HEIGHT of embedded objects and tables,
    // which read as an empty string. A null or empty name gives E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE getAttribute(BSTR strAttributeName, LONG lFlags,
                                                   VARIANT* AttributeValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_id(BSTR* p) = 0;
    // In upper case, as written for unknown tags.
    virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) = 0;
    // Null for the root element and for an element outside the tree.
    virtual HRESULT STDMETHODCALLTYPE get_parentElement(IHTMLElement** p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) = 0;
    // The owning document (its IHTMLDocument2 as IDispatch).
    virtual HRESULT STDMETHODCALLTYPE get_document(IDispatch** p) = 0;
    // Position in the document's all collection; -1 for an element outside the tree.
    virtual HRESULT STDMETHODCALLTYPE get_sourceIndex(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) = 0;
    // Replaces the children with the parsed markup. Void elements take E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_outerHTML(BSTR* p) = 0;
    // Replaces the element with the parsed markup (an empty string removes it). E_FAIL for the
    // root element and for an element outside the tree.
    virtual HRESULT STDMETHODCALLTYPE put_outerHTML(BSTR v) = 0;
    // where: "beforeBegin", "afterBegin", "beforeEnd" or "afterEnd" (any case), else
    // E_INVALIDARG. beforeBegin/afterEnd need a parent element: E_FAIL otherwise.
    virtual HRESULT STDMETHODCALLTYPE insertAdjacentHTML(BSTR where, BSTR html) = 0;
    // Geometry (layout.h): the border box relative to offsetParent's, in pixels. An element
    // outside the tree or not displayed answers 0 and a null offsetParent.
    virtual HRESULT STDMETHODCALLTYPE get_offsetLeft(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_offsetTop(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_offsetWidth(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_offsetHeight(LONG* p) = 0;
    // The nearest positioned, TD, TH or TABLE ancestor, else the BODY; null for BODY and HTML.
    virtual HRESULT STDMETHODCALLTYPE get_offsetParent(IHTMLElement** p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLElement, IDispatch,
                     {0x3050F1FF, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

struct IHTMLElement2 : IDispatch {
    // The ready state of the element's document as a number (0 uninitialized ... 4 complete).
    virtual HRESULT STDMETHODCALLTYPE get_readyStateValue(LONG* p) = 0;
    // The border box in the window's client coordinates (client edge and scroll position
    // applied); all zero for an element outside the tree or not displayed.
    virtual HRESULT STDMETHODCALLTYPE getBoundingClientRect(IHTMLRect** pRect) = 0;
    // Scroll position: the document's for BODY and HTML (a put scrolls the window, clamped to
    // the scrollable extent); 0 for other elements, whose puts are ignored (S_OK).
    virtual HRESULT STDMETHODCALLTYPE put_scrollTop(LONG v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_scrollTop(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_scrollLeft(LONG v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_scrollLeft(LONG* p) = 0;
    // Extent of the content (at least the client size); BODY and HTML: of the whole document.
    virtual HRESULT STDMETHODCALLTYPE get_scrollWidth(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_scrollHeight(LONG* p) = 0;
    // Inner size: BODY and HTML give the window's client area inside the client edge; inline
    // elements that are not replaced give 0.
    virtual HRESULT STDMETHODCALLTYPE get_clientWidth(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_clientHeight(LONG* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLElement2, IDispatch,
                     {0x3050F434, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

struct IHTMLDOMNode : IDispatch {
    // Text of a text node; VT_NULL for an element.
    virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* p) = 0;
    // Sets the text of a text node; an element ignores it (S_OK).
    virtual HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT v) = 0;
    // A copy outside the tree: attributes always, the children too when fDeep.
    virtual HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL fDeep, IHTMLDOMNode** clonedNode) = 0;
    // Puts replacement (moved from wherever it is) in this node's place; *node receives this
    // node, now outside the tree. E_INVALIDARG for a null replacement, a node of another
    // document or one that contains this node; E_FAIL when this node has no parent.
    virtual HRESULT STDMETHODCALLTYPE replaceNode(IHTMLDOMNode* replacement,
                                                  IHTMLDOMNode** node) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLDOMNode, IDispatch,
                     {0x3050F5DA, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// A live view of some elements of a document, in source order.
struct IHTMLElementCollection : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* p) = 0;
    // name: a number is an index; a string matches id or name attributes. With a string and an
    // index, the index-th match; with a string alone, the match, or a collection of the
    // matches when there are several. Nothing found: S_OK with null. E_INVALIDARG for other
    // variant types.
    virtual HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;
    // The elements of this collection with the tag name (any case); E_INVALIDARG unless
    // tagName is a string.
    virtual HRESULT STDMETHODCALLTYPE tags(VARIANT tagName, IDispatch** pdisp) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLElementCollection, IDispatch,
                     {0x3050F21F, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// The inline style of an element (its STYLE attribute), read and written per property.
struct IHTMLStyle : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE put_display(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_display(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_cursor(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_cursor(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_cssText(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_cssText(BSTR* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLStyle, IDispatch,
                     {0x3050F25E, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// Answered by MAP elements only.
struct IHTMLMapElement : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLMapElement, IDispatch,
                     {0x3050F266, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// Answered by IMG elements only.
struct IHTMLImgElement : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_useMap(BSTR* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLImgElement, IDispatch,
                     {0x3050F240, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// Answered by INPUT elements of type radio or checkbox only.
struct IHTMLOptionButtonElement : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* p) = 0;
    // The VALUE attribute; "on" when it is missing.
    virtual HRESULT STDMETHODCALLTYPE get_value(BSTR* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLOptionButtonElement, IDispatch,
                     {0x3050F2BC, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// Answered by FRAME and IFRAME elements: their attributes as written.
struct IHTMLFrameBase : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_src(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* p) = 0;
    // "auto" when missing.
    virtual HRESULT STDMETHODCALLTYPE get_scrolling(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_frameBorder(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_noResize(VARIANT_BOOL* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLFrameBase, IDispatch,
                     {0x3050F311, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// A rectangle in client coordinates, as getBoundingClientRect gives it.
struct IHTMLRect : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_left(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_top(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_right(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_bottom(LONG* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLRect, IDispatch,
                     {0x3050F4A3, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// The windows of a document's frames, in document order.
struct IHTMLFramesCollection2 : IDispatch {
    // pvarIndex: a number (VT_I4 or anything that converts) is an index; a string is a frame
    // name (the first frame of that name). *pvarResult receives the frame's window as
    // VT_DISPATCH. E_POINTER for null arguments; E_INVALIDARG for an index out of range, a
    // name that no frame has, or another variant type (*pvarResult VT_EMPTY then).
    virtual HRESULT STDMETHODCALLTYPE item(VARIANT* pvarIndex, VARIANT* pvarResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLFramesCollection2, IDispatch,
                     {0x332C426E, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}})

// The window of a document. Parent, frames, name and navigation come from the document's
// window host (window_host.h); a document without a host is its own top window with no
// frames, and its location records what it is asked to do.
struct IHTMLWindow2 : IHTMLFramesCollection2 {
    // The window itself (it is its frames collection).
    virtual HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2** p) = 0;
    // The name of the frame that shows the document; empty for a top window.
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* p) = 0;
    // The window of the document containing the frame; a top window answers itself.
    virtual HRESULT STDMETHODCALLTYPE get_parent(IHTMLWindow2** p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_location(IHTMLLocation** p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_document(IHTMLDocument2** p) = 0;
    // The event being fired on this window's document; null (S_OK) when none is.
    virtual HRESULT STDMETHODCALLTYPE get_event(IHTMLEventObj** p) = 0;
    // The error handler: stored as given (no script runs, so it is never called).
    virtual HRESULT STDMETHODCALLTYPE put_onerror(VARIANT v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_onerror(VARIANT* p) = 0;
    // Scrolls the document, clamped to 0 .. scroll extent - client size; fires onscroll when
    // the position changes.
    virtual HRESULT STDMETHODCALLTYPE scrollTo(LONG x, LONG y) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLWindow2, IHTMLFramesCollection2,
                     {0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}})

// The address of a window's document and its navigation.
struct IHTMLLocation : IDispatch {
    // The document's URL.
    virtual HRESULT STDMETHODCALLTYPE get_href(BSTR* p) = 0;
    // Navigates, replacing the current history entry. E_INVALIDARG for a null URL.
    virtual HRESULT STDMETHODCALLTYPE replace(BSTR bstr) = 0;
    // Loads the document again (flag true: from the server, not the cache).
    virtual HRESULT STDMETHODCALLTYPE reload(VARIANT_BOOL flag) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLLocation, IDispatch,
                     {0x163BB1E0, 0x6E00, 0x11CF, {0x83, 0x7A, 0x48, 0xDC, 0x04, 0xC1, 0x00, 0x00}})

// The event being fired, as window.event gives it.
struct IHTMLEventObj : IDispatch {
    // The element the event happened on (null for window events).
    virtual HRESULT STDMETHODCALLTYPE get_srcElement(IHTMLElement** p) = 0;
    // 1 left, 2 right button for mousedown/mouseup (and 2 for contextmenu); 0 otherwise.
    virtual HRESULT STDMETHODCALLTYPE get_button(LONG* p) = 0;
    // The event's name without "on": "click", "mousemove", "scroll"...
    virtual HRESULT STDMETHODCALLTYPE get_type(BSTR* p) = 0;
    // The point in the window's client coordinates and on the screen (client point plus the
    // document's screen origin); 0 for window events.
    virtual HRESULT STDMETHODCALLTYPE get_clientX(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_clientY(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_screenX(LONG* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_screenY(LONG* p) = 0;
};
SNAPVUE_INTERFACE_ID(IHTMLEventObj, IDispatch,
                     {0x3050F32D, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// Host UI customisation of a document.
struct IOleCommandTarget;
struct IOleInPlaceActiveObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IDropTarget;
struct IDataObject;
struct MSG;

struct DOCHOSTUIINFO {
    ULONG cbSize;
    DWORD dwFlags;
    DWORD dwDoubleClick;
    OLECHAR* pchHostCss;
    OLECHAR* pchHostNS;
};

inline constexpr DWORD DOCHOSTUIFLAG_FLAT_SCROLLBAR = 0x80;

struct IDocHostUIHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD dwID, POINT* ppt,
                                                      IUnknown* pcmdtReserved,
                                                      IDispatch* pdispReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                                             IOleCommandTarget* pCommandTarget,
                                             IOleInPlaceFrame* pFrame,
                                             IOleInPlaceUIWindow* pDoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE HideUI() = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateUI() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder,
                                                   IOleInPlaceUIWindow* pUIWindow,
                                                   BOOL fRameWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* lpMsg, const GUID* pguidCmdGroup,
                                                           DWORD nCmdID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget* pDropTarget,
                                                    IDropTarget** ppDropTarget) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** ppDispatch) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD dwTranslate, OLECHAR* pchURLIn,
                                                   OLECHAR** ppchURLOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) = 0;
};
SNAPVUE_INTERFACE_ID(IDocHostUIHandler, IUnknown,
                     {0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}})

struct ICustomDoc : IUnknown {
    // Installs (or, with null, removes) the document's UI handler; the document holds it.
    virtual HRESULT STDMETHODCALLTYPE SetUIHandler(IDocHostUIHandler* pUIHandler) = 0;
};
SNAPVUE_INTERFACE_ID(ICustomDoc, IUnknown,
                     {0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

// The engine's document class.
inline constexpr CLSID CLSID_HTMLDocument = {
    0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
