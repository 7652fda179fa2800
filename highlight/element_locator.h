// Turns the container's references to page objects (a source index inside a frame named by
// name and index, by a window handle, or by a document) into the objects the HighlightPainter
// marks, and the viewer's highlight, flash and frame-picking operations built on that.
// Everything runs on the viewer's thread.
#pragma once

#include <string>
#include <vector>

#include "highlight/highlight_painter.h"
#include "platform/browser/exdisp.h"

namespace snapvue {

// What the locator needs of the viewer.
class LocatorHost {
public:
    virtual ~LocatorHost() = default;
    // The hosted (top) browser; null before it exists.
    virtual ComPtr<IWebBrowser2> LocatorBrowser() = 0;
    // False from the start of a navigation until the document pass has run.
    virtual bool PageReady() = 0;
    // The FRAME or IFRAME element that shows document; null for the top document.
    virtual ComPtr<IHTMLElement2> FrameHostOf(IHTMLDocument2* document) = 0;
    // The document of the frame with this frame key ("0.1"); null when there is none.
    virtual ComPtr<IHTMLDocument2> FrameByKey(const std::wstring& key) = 0;
};

// A frame a lookup found: the browser window showing its document, the element (null for
// source index -1), the frame's window and document.
struct LocatedFrame {
    HWND hwnd = nullptr;
    ComPtr<IHTMLElement> element;
    ComPtr<IHTMLWindow2> window;
    ComPtr<IHTMLDocument2> document;
};

// One document the browser shows: the top document first, then its frames depth first.
struct LoadedFrame {
    ComPtr<IHTMLWindow2> window;
    ComPtr<IHTMLDocument2> document;
};

// The element at sourceIndex of document's all collection; null for -1. E_FAIL for an index
// beyond the collection, a missing item or one that is not an element.
HRESULT ElementBySourceIndex(IHTMLDocument2* document, LONG sourceIndex, ComPtr<IHTMLElement>* out);
// The same on the collection all.tags(tag).
HRESULT ElementByTagOrdinal(IHTMLDocument2* document, const std::wstring& tag, LONG ordinal,
                            ComPtr<IHTMLElement>* out);
// The frame name of window and its ordinal among the leaf frames of that name, depth first from
// the top window; "" and -1 on a page without frames, -1 when the window is not found.
void FrameNameAndIndex(IHTMLWindow2* window, std::wstring* name, LONG* index);
// Every document shown by browser, the top one first, then frames depth first.
std::vector<LoadedFrame> LoadedFrames(IWebBrowser2* browser);
// The "Shell Embedding" window at or above hwnd; null when there is none.
HWND ShellEmbeddingAncestor(HWND hwnd);

class ElementLocator {
public:
    ElementLocator(LocatorHost& host, HighlightPainter& painter)
        : m_host(host), m_painter(painter) {}

    // The browser window showing document: the window of the browser of its frame element, or
    // of the top browser. Null when there is none.
    HWND BrowserWindowOf(IHTMLDocument2* document);

    // Locates by frame name and index (empty name and -1: the top document; on a page without
    // frames any name selects it). E_FAIL when nothing matches, for -1 before the page is ready
    // and for an AREA before the page is ready.
    HRESULT LocateByName(LONG sourceIndex, const std::wstring& frameName, LONG frameIndex,
                         LocatedFrame* out);
    // Locates by a window inside the browser that shows the frame; the located handle is the
    // one given. E_FAIL for a handle that is not a window or matches no frame.
    HRESULT LocateByWindow(HWND frameHwnd, LONG sourceIndex, LocatedFrame* out);

    // Marks the located object; add appends in the given colour, otherwise the marks are reset.
    HRESULT Mark(const LocatedFrame& frame, bool add, bool special);
    HRESULT HighlightByArgs(LONG sourceIndex, const std::wstring& frameName, LONG frameIndex,
                            bool add, bool special);
    HRESULT HighlightByWindow(HWND frameHwnd, LONG sourceIndex, bool add);
    // E_FAIL for source index -1 (no element to flash).
    HRESULT Flash(LONG sourceIndex, const std::wstring& frameName, LONG frameIndex);
    // The innermost document under a screen point (x = y = -1: the top document) as VT_DISPATCH.
    // E_POINTER for null; E_FAIL when there is no document or no element at the point.
    HRESULT FrameFromPoint(VARIANT* frameId, LONG x, LONG y);

    // The document Frame names: VT_DISPATCH a document, VT_EMPTY the top document, VT_BSTR a
    // frame key or frame name. E_INVALIDARG for other types, E_FAIL for an unknown key or name,
    // E_UNEXPECTED when the document is missing.
    HRESULT FrameDocument(const VARIANT& frame, ComPtr<IHTMLDocument2>* out);
    // Marks the element at a source index (Obj, VT_I4) of the frame; with a VT_BSTR addInfo the
    // option button of the element's group with that value, or the whole group when none has it.
    // E_INVALIDARG for wrong types, an element not found or not an option button.
    HRESULT GenHighlight(const VARIANT& obj, const VARIANT& frame, const VARIANT& addInfo);
    // Marks the element at ordinal (VT_I4) of all.tags(tag) in the frame.
    HRESULT HighlightByTag(const std::wstring& tag, const VARIANT& ordinal, const VARIANT& frame);

private:
    LocatorHost& m_host;
    HighlightPainter& m_painter;
};

}  // namespace snapvue
