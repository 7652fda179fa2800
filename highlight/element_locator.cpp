/*
 * Finds HTML elements in the viewer's browser and its frames, then hands them to a painter to
 * highlight or flash. Lookup works by source index, by frame name with its index among same-named
 * frames, by window handle, or by tag ordinal. Free helpers walk a window's frame tree in frames
 * order, pair each window with its document, and map browsers to native windows. ElementLocator
 * takes the browser, page readiness, frame host elements and keyed frames from m_host, and does
 * all drawing through m_painter. Each highlight call first fills a LocatedFrame (window, document,
 * hwnd and element) and only then marks it.
 */
#include "highlight/element_locator.h"

#include <cwctype>

#include "platform/com/bstr.h"
#include "platform/com/query_as.h"
#include "platform/com/variant.h"

namespace snapvue {

namespace {

// Compares characters case-insensitively through towupper. A null element, an unreadable tag name
// or a length mismatch gives false.
bool TagIs(IHTMLElement* element, std::wstring_view tag) {
    Bstr name;
    if (element == nullptr || FAILED(element->get_tagName(name.Out()))) return false;
    std::wstring_view text = BstrView(name.Get());
    if (text.size() != tag.size()) return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (std::towupper(text[i]) != std::towupper(tag[i])) return false;
    }
    return true;
}

// Fails for a null collection, an unreadable length or a negative index. Otherwise the item must
// be non-null and answer IHTMLElement.
HRESULT ItemOf(IHTMLElementCollection* collection, LONG index, ComPtr<IHTMLElement>* out) {
    LONG length = 0;
    if (collection == nullptr || FAILED(collection->get_length(&length)) || index < 0 ||
        index > length)
        return E_FAIL;
    ComPtr<IDispatch> item;
    if (FAILED(collection->item(Variant(index), Variant(), item.GetAddressOf())) || !item)
        return E_FAIL;
    *out = QueryAs<IHTMLElement>(item.Get());
    return *out ? S_OK : E_FAIL;
}

// Returns the child windows in frames order. Entries that fail, are not dispatch objects or do not
// answer IHTMLWindow2 are skipped, and the list is empty when the frames collection cannot be
// read.
std::vector<ComPtr<IHTMLWindow2>> ChildWindows(IHTMLWindow2* window) {
    std::vector<ComPtr<IHTMLWindow2>> result;
    ComPtr<IHTMLFramesCollection2> frames;
    LONG count = 0;
    if (FAILED(window->get_frames(frames.GetAddressOf())) || !frames ||
        FAILED(frames->get_length(&count)))
        return result;
    for (LONG i = 0; i < count; ++i) {
        Variant index(i);
        Variant item;
        if (FAILED(frames->item(&index, item.Out())) || item.vt != VT_DISPATCH) continue;
        if (auto child = QueryAs<IHTMLWindow2>(item.pdispVal)) result.push_back(child);
    }
    return result;
}

// Climbs parent links until a parent is missing or is the same object as the current window,
// compared by IUnknown identity because a top window reports itself as its own parent. The climb
// stops after 64 steps and returns whatever it has reached.
ComPtr<IHTMLWindow2> TopWindowOf(IHTMLWindow2* window) {
    ComPtr<IHTMLWindow2> current(window);
    for (int depth = 0; depth < 64; ++depth) {
        ComPtr<IHTMLWindow2> parent;
        if (FAILED(current->get_parent(parent.GetAddressOf())) || !parent) return current;
        if (QueryAs<IUnknown>(parent.Get()).Get() == QueryAs<IUnknown>(current.Get()).Get())
            return current;
        current = parent;
    }
    return current;
}

std::wstring NameOf(IHTMLWindow2* window) {
    Bstr name;
    window->get_name(name.Out());
    return BstrToWstring(name.Get());
}

// Gives false when either the location or its href cannot be read, and leaves href untouched in
// that case.
bool HrefOf(IHTMLWindow2* window, std::wstring* href) {
    ComPtr<IHTMLLocation> location;
    Bstr text;
    if (FAILED(window->get_location(location.GetAddressOf())) || !location ||
        FAILED(location->get_href(text.Out())))
        return false;
    *href = BstrToWstring(text.Get());
    return true;
}

// Gives null for a null window; otherwise the result of get_document is not checked.
ComPtr<IHTMLDocument2> DocumentOf(IHTMLWindow2* window) {
    ComPtr<IHTMLDocument2> document;
    if (window != nullptr) window->get_document(document.GetAddressOf());
    return document;
}

// Null when there is no browser, no shown document, or the shown document does not answer
// IHTMLDocument2.
ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
    ComPtr<IDispatch> shown;
    if (browser == nullptr || FAILED(browser->get_Document(shown.GetAddressOf())) || !shown)
        return nullptr;
    return QueryAs<IHTMLDocument2>(shown.Get());
}

// Null when the object does not answer IOleWindow or GetWindow fails.
HWND WindowOfBrowser(IUnknown* browser) {
    ComPtr<IOleWindow> window = QueryAs<IOleWindow>(browser);
    HWND hwnd = nullptr;
    if (!window || FAILED(window->GetWindow(&hwnd))) return nullptr;
    return hwnd;
}

// Pre-order walk, so the starting window comes first and each child's whole subtree follows in
// frames order.
void CollectFrames(IHTMLWindow2* window, std::vector<LoadedFrame>* out) {
    out->push_back(LoadedFrame{ComPtr<IHTMLWindow2>(window), DocumentOf(window)});
    for (const auto& child : ChildWindows(window)) CollectFrames(child.Get(), out);
}

}  // namespace

// A source index of -1 means "no element": the call succeeds and out stays null. Any other index
// is looked up in document.all.
HRESULT ElementBySourceIndex(IHTMLDocument2* document, LONG sourceIndex,
                             ComPtr<IHTMLElement>* out) {
    *out = nullptr;
    if (sourceIndex == -1) return S_OK;
    ComPtr<IHTMLElementCollection> all;
    if (document == nullptr || FAILED(document->get_all(all.GetAddressOf())) || !all) return E_FAIL;
    return ItemOf(all.Get(), sourceIndex, out);
}

// The ordinal is a 0-based position within all.tags(tag), since it is passed straight to ItemOf as
// the index.
HRESULT ElementByTagOrdinal(IHTMLDocument2* document, const std::wstring& tag, LONG ordinal,
                            ComPtr<IHTMLElement>* out) {
    *out = nullptr;
    ComPtr<IHTMLElementCollection> all;
    ComPtr<IDispatch> tagged;
    if (document == nullptr || FAILED(document->get_all(all.GetAddressOf())) || !all ||
        FAILED(all->tags(Variant(std::wstring_view(tag)), tagged.GetAddressOf())) || !tagged)
        return E_FAIL;
    return ItemOf(QueryAs<IHTMLElementCollection>(tagged.Get()).Get(), ordinal, out);
}

// Gives the window's position among the same-named leaf frames under its top window, counted depth
// first. For example, with leaves named "a", "b", "a", "a" and the target being the third leaf,
// the count becomes 1 at the first "a", skips "b", then matches: the index is 1. An unframed top
// clears the name; a window that is never matched keeps index -1.
void FrameNameAndIndex(IHTMLWindow2* window, std::wstring* name, LONG* index) {
    *name = NameOf(window);
    *index = -1;
    ComPtr<IHTMLWindow2> top = TopWindowOf(window);
    if (ChildWindows(top.Get()).empty()) {
        name->clear();
        return;
    }
    std::wstring targetHref;
    // When the href is readable, a leaf matches by name plus href, so an earlier leaf with the
    // same name and href is taken first. When it is not readable, only the same object matches.
    const bool hrefKnown = HrefOf(window, &targetHref);
    LONG count = 0;
    bool found = false;
    // Depth first over the leaves, children in frames order.
    std::vector<ComPtr<IHTMLWindow2>> stack{top};
    while (!stack.empty() && !found) {
        ComPtr<IHTMLWindow2> current = stack.back();
        stack.pop_back();
        auto children = ChildWindows(current.Get());
        if (!children.empty()) {
            // Children are pushed in reverse so that popping visits them in frames order. Windows
            // that have children are never counted, only leaves.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
            continue;
        }
        if (NameOf(current.Get()) != *name) continue;
        std::wstring href;
        if (hrefKnown) {
            found = HrefOf(current.Get(), &href) && href == targetHref;
        } else {
            found = QueryAs<IUnknown>(current.Get()).Get() == QueryAs<IUnknown>(window).Get();
        }
        if (!found) ++count;
    }
    if (found) *index = count;
}

// The top document's window followed by every frame below it, in pre-order. Empty when the browser
// shows no HTML document.
std::vector<LoadedFrame> LoadedFrames(IWebBrowser2* browser) {
    std::vector<LoadedFrame> result;
    ComPtr<IHTMLDocument2> top = DocumentOf(browser);
    ComPtr<IHTMLWindow2> window;
    if (!top || FAILED(top->get_parentWindow(window.GetAddressOf())) || !window) return result;
    CollectFrames(window.Get(), &result);
    return result;
}

// Walks up the parent windows, at most 256 levels, for the first one of class "Shell Embedding";
// null when none is found.
HWND ShellEmbeddingAncestor(HWND hwnd) {
    for (int depth = 0; hwnd != nullptr && depth < 256; ++depth, hwnd = GetParent(hwnd)) {
        wchar_t className[261] = {};
        if (GetClassNameW(hwnd, className, 261) > 0 &&
            std::wstring_view(className) == L"Shell Embedding")
            return hwnd;
    }
    return nullptr;
}

// A document inside a frame resolves through its host element's browser; a document with no frame
// host uses the locator browser's window.
HWND ElementLocator::BrowserWindowOf(IHTMLDocument2* document) {
    if (document == nullptr) return nullptr;
    if (ComPtr<IHTMLElement2> host = m_host.FrameHostOf(document)) {
        ComPtr<IWebBrowser2> frameBrowser = QueryAs<IWebBrowser2>(host.Get());
        return WindowOfBrowser(frameBrowser.Get());
    }
    return WindowOfBrowser(m_host.LocatorBrowser().Get());
}

HRESULT ElementLocator::LocateByName(LONG sourceIndex, const std::wstring& frameName,
                                     LONG frameIndex, LocatedFrame* out) {
    *out = LocatedFrame{};
    const bool ready = m_host.PageReady();
    // A source index of -1 is accepted only once the page is ready.
    if (sourceIndex == -1 && !ready) return E_FAIL;
    ComPtr<IWebBrowser2> browser = m_host.LocatorBrowser();
    // An empty frame name together with index -1 selects the top document.
    if (frameName.empty() && frameIndex == -1) {
        out->document = DocumentOf(browser.Get());
        if (!out->document || FAILED(out->document->get_parentWindow(out->window.GetAddressOf())))
            return E_FAIL;
    } else {
        const std::vector<LoadedFrame> frames = LoadedFrames(browser.Get());
        std::vector<std::pair<std::wstring, LONG>> names;
        for (const LoadedFrame& frame : frames) {
            names.emplace_back();
            FrameNameAndIndex(frame.window.Get(), &names.back().first, &names.back().second);
        }
        for (size_t i = 0; i < frames.size() && !out->window; ++i) {
            // A single loaded frame matches whatever name was asked for. Otherwise the names must
            // be equal, and either the indices match, or the frame's index is unknown (-1) and the
            // name is unique among the window names of all loaded frames. The first match in
            // pre-order wins.
            bool match = frames.size() == 1;
            if (!match && names[i].first == frameName) {
                size_t sameName = 0;
                for (const auto& other : frames)
                    sameName += NameOf(other.window.Get()) == frameName;
                match = names[i].second == frameIndex || (names[i].second == -1 && sameName == 1);
            }
            if (match) {
                out->window = frames[i].window;
                out->document = frames[i].document;
            }
        }
        if (!out->window || !out->document) return E_FAIL;
    }
    out->hwnd = BrowserWindowOf(out->document.Get());
    if (out->hwnd == nullptr) return E_FAIL;
    if (FAILED(ElementBySourceIndex(out->document.Get(), sourceIndex, &out->element)))
        return E_FAIL;
    // Before the page is ready, an AREA element is refused even though it was found.
    if (!ready && TagIs(out->element.Get(), L"AREA")) return E_FAIL;
    return S_OK;
}

HRESULT ElementLocator::LocateByWindow(HWND frameHwnd, LONG sourceIndex, LocatedFrame* out) {
    *out = LocatedFrame{};
    const bool ready = m_host.PageReady();
    if (sourceIndex == -1 && !ready) return E_FAIL;
    if (frameHwnd == nullptr || !IsWindow(frameHwnd)) return E_FAIL;
    // Frames are matched by sharing the same "Shell Embedding" ancestor as the given window. The
    // first loaded frame that matches wins, and the caller's handle is reported as the hwnd.
    const HWND wanted = ShellEmbeddingAncestor(frameHwnd);
    if (wanted == nullptr) return E_FAIL;
    for (const LoadedFrame& frame : LoadedFrames(m_host.LocatorBrowser().Get())) {
        if (ShellEmbeddingAncestor(BrowserWindowOf(frame.document.Get())) == wanted) {
            out->window = frame.window;
            out->document = frame.document;
            break;
        }
    }
    if (!out->document) return E_FAIL;
    out->hwnd = frameHwnd;
    if (FAILED(ElementBySourceIndex(out->document.Get(), sourceIndex, &out->element)))
        return E_FAIL;
    if (!ready && TagIs(out->element.Get(), L"AREA")) return E_FAIL;
    return S_OK;
}

HRESULT ElementLocator::Mark(const LocatedFrame& frame, bool add, bool special) {
    ComPtr<IHTMLElement2> host = m_host.FrameHostOf(frame.document.Get());
    // Adding keeps the existing marks and passes special through; otherwise the marks are reset
    // and special is ignored.
    if (add)
        return m_painter.Highlight(frame.hwnd, frame.element.Get(), frame.window.Get(), host.Get(),
                                   special);
    return m_painter.ResetAndHighlight(frame.hwnd, frame.element.Get(), frame.window.Get(),
                                       host.Get());
}

HRESULT ElementLocator::HighlightByArgs(LONG sourceIndex, const std::wstring& frameName,
                                        LONG frameIndex, bool add, bool special) {
    LocatedFrame frame;
    if (FAILED(LocateByName(sourceIndex, frameName, frameIndex, &frame))) return E_FAIL;
    return Mark(frame, add, special);
}

HRESULT ElementLocator::HighlightByWindow(HWND frameHwnd, LONG sourceIndex, bool add) {
    LocatedFrame frame;
    if (FAILED(LocateByWindow(frameHwnd, sourceIndex, &frame))) return E_FAIL;
    return Mark(frame, add, false);
}

HRESULT ElementLocator::Flash(LONG sourceIndex, const std::wstring& frameName, LONG frameIndex) {
    LocatedFrame frame;
    if (FAILED(LocateByName(sourceIndex, frameName, frameIndex, &frame))) return E_FAIL;
    ComPtr<IHTMLElement2> host = m_host.FrameHostOf(frame.document.Get());
    return m_painter.Flash(frame.hwnd, frame.element.Get(), host.Get());
}

HRESULT ElementLocator::FrameFromPoint(VARIANT* frameId, LONG x, LONG y) {
    if (frameId == nullptr) return E_POINTER;
    VariantInit(frameId);
    ComPtr<IWebBrowser2> browser = m_host.LocatorBrowser();
    ComPtr<IHTMLDocument2> document = DocumentOf(browser.Get());
    if (!document) return E_FAIL;
    // The point (-1, -1) means the top document. Any other point is in screen coordinates and is
    // made client-relative before the frame descent, which stops at the first element that is not
    // a frame or after 64 levels.
    if (x != -1 || y != -1) {
        POINT point{x, y};
        HWND hwnd = WindowOfBrowser(browser.Get());
        if (hwnd == nullptr || !ScreenToClient(hwnd, &point)) return E_FAIL;
        for (int depth = 0; depth < 64; ++depth) {
            ComPtr<IHTMLElement> element;
            if (FAILED(document->elementFromPoint(point.x, point.y, element.GetAddressOf())) ||
                !element)
                return E_FAIL;
            if (!QueryAs<IHTMLFrameBase>(element.Get())) break;
            ComPtr<IHTMLDocument2> inner = DocumentOf(QueryAs<IWebBrowser2>(element.Get()).Get());
            if (!inner) return E_FAIL;
            // The frame's place in its document; a FRAME's rectangle cannot hold marks, which
            // is reported as failure after its place is known.
            MarkRect rect;
            ComPtr<IHTMLElement> body;
            if (FAILED(m_painter.ElementRect(element.Get(),
                                             m_host.FrameHostOf(document.Get()).Get(), false, &rect,
                                             &body))) {
                point.x -= rect.x;
                point.y -= rect.y;
            }
            document = inner;
        }
    }
    // The reference added here belongs to the caller through the VARIANT.
    frameId->vt = VT_DISPATCH;
    frameId->pdispVal = document.Get();
    frameId->pdispVal->AddRef();
    return S_OK;
}

HRESULT ElementLocator::FrameDocument(const VARIANT& frame, ComPtr<IHTMLDocument2>* out) {
    *out = nullptr;
    // VT_DISPATCH accepts any object that answers IHTMLDocument2 and gives E_UNEXPECTED otherwise.
    // VT_EMPTY selects the top document. VT_BSTR tries the host's keyed frames first, then the
    // first loaded frame whose non-empty window name matches, and gives E_FAIL when neither is
    // found. Every other type is E_INVALIDARG.
    switch (frame.vt) {
        case VT_DISPATCH:
            *out = QueryAs<IHTMLDocument2>(frame.pdispVal);
            break;
        case VT_EMPTY:
            *out = DocumentOf(m_host.LocatorBrowser().Get());
            break;
        case VT_BSTR: {
            const std::wstring name = BstrToWstring(frame.bstrVal);
            *out = m_host.FrameByKey(name);
            if (!*out) {
                for (const LoadedFrame& loaded : LoadedFrames(m_host.LocatorBrowser().Get())) {
                    if (NameOf(loaded.window.Get()) == name && !name.empty()) {
                        *out = loaded.document;
                        break;
                    }
                }
            }
            if (!*out) return E_FAIL;
            break;
        }
        default:
            return E_INVALIDARG;
    }
    return *out ? S_OK : E_UNEXPECTED;
}

HRESULT ElementLocator::GenHighlight(const VARIANT& obj, const VARIANT& frame,
                                     const VARIANT& addInfo) {
    ComPtr<IHTMLDocument2> document;
    HRESULT hr = FrameDocument(frame, &document);
    if (FAILED(hr)) return hr;
    // The object is a source index. Index -1 leaves the element null and is refused here as
    // E_INVALIDARG.
    if (obj.vt != VT_I4) return E_INVALIDARG;
    const HWND hwnd = WindowOfBrowser(m_host.LocatorBrowser().Get());
    ComPtr<IHTMLElement2> host = m_host.FrameHostOf(document.Get());
    ComPtr<IHTMLElement> element;
    if (FAILED(ElementBySourceIndex(document.Get(), obj.lVal, &element)) || !element)
        return E_INVALIDARG;
    // Without a BSTR value, the element alone replaces all marks. With one, the element must be an
    // option button whose group name can be read.
    if (addInfo.vt != VT_BSTR)
        return m_painter.ResetAndHighlight(hwnd, element.Get(), nullptr, host.Get());

    ComPtr<IHTMLOptionButtonElement> button = QueryAs<IHTMLOptionButtonElement>(element.Get());
    Bstr groupName;
    if (!button || FAILED(button->get_name(groupName.Out()))) return E_INVALIDARG;
    // The option buttons of the group, in document order.
    std::vector<ComPtr<IHTMLElement>> group;
    ComPtr<IHTMLElementCollection> all;
    ComPtr<IDispatch> inputs;
    ComPtr<IHTMLElementCollection> collection;
    LONG count = 0;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all ||
        FAILED(all->tags(Variant(L"INPUT"), inputs.GetAddressOf())) || !inputs ||
        !(collection = QueryAs<IHTMLElementCollection>(inputs.Get())) ||
        FAILED(collection->get_length(&count)))
        return E_FAIL;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        if (FAILED(collection->item(Variant(i), Variant(), item.GetAddressOf())) || !item) continue;
        ComPtr<IHTMLOptionButtonElement> other = QueryAs<IHTMLOptionButtonElement>(item.Get());
        Bstr name, value;
        if (!other || FAILED(other->get_name(name.Out())) ||
            BstrView(name.Get()) != BstrView(groupName.Get()))
            continue;
        ComPtr<IHTMLElement> member = QueryAs<IHTMLElement>(item.Get());
        // The first button of the group whose value equals the one given is marked alone. The
        // group list therefore holds every member only when no value matched.
        if (SUCCEEDED(other->get_value(value.Out())) &&
            BstrView(value.Get()) == BstrView(addInfo.bstrVal))
            return m_painter.ResetAndHighlight(hwnd, member.Get(), nullptr, host.Get());
        group.push_back(member);
    }
    // No button has that value: the whole group is marked.
    m_painter.ResetHighlights();
    HRESULT result = S_OK;
    for (const auto& member : group) {
        LONG sourceIndex = -1;
        ComPtr<IHTMLElement> located;
        // Each member is found again by its source index. A failure for one member makes the
        // result E_FAIL, but the remaining members are still marked.
        if (FAILED(member->get_sourceIndex(&sourceIndex)) ||
            FAILED(ElementBySourceIndex(document.Get(), sourceIndex, &located)) || !located ||
            FAILED(m_painter.Highlight(hwnd, located.Get(), nullptr, host.Get(), false)))
            result = E_FAIL;
    }
    return result;
}

HRESULT ElementLocator::HighlightByTag(const std::wstring& tag, const VARIANT& ordinal,
                                       const VARIANT& frame) {
    ComPtr<IHTMLDocument2> document;
    HRESULT hr = FrameDocument(frame, &document);
    if (FAILED(hr)) return hr;
    // The ordinal must be a VT_I4, used as a 0-based position among the elements with that tag in
    // the chosen document; the element found replaces all existing marks.
    if (ordinal.vt != VT_I4) return E_INVALIDARG;
    ComPtr<IHTMLElement> element;
    if (FAILED(ElementByTagOrdinal(document.Get(), tag, ordinal.lVal, &element)) || !element)
        return E_FAIL;
    ComPtr<IHTMLElement2> host = m_host.FrameHostOf(document.Get());
    return m_painter.ResetAndHighlight(WindowOfBrowser(m_host.LocatorBrowser().Get()),
                                       element.Get(), nullptr, host.Get());
}

}  // namespace snapvue
