/*
 * Keeps one SSVHtmlEvents sink for each browser whose document belongs to the page the top browser
 * shows. It also keeps a pending list of browsers that arrived before they were part of that page.
 * Attach decides membership with BrowserInTree, which walks FRAME or IFRAME elements recursively.
 * CreateSink always prunes before it adds, so each new sink replaces the browser's old one and
 * drops sinks whose documents are gone. RemoveByWindow and Clear take sinks out of the list and
 * call ForceUnload on each one removed.
 */
#include "viewer/html_event_sinks.h"

#include "highlight/ssv_html_events.h"
#include "platform/com/query_as.h"
#include "platform/com/variant.h"

namespace snapvue {
namespace {

// Frames nest only this deep; deeper pages are cut off rather than walked forever.
constexpr int kMaxFrameDepth = 64;

// Null when browser offers no IWebBrowser2, has no document, or its document is not an
// IHTMLDocument2.
ComPtr<IHTMLDocument2> ShownDocument(IUnknown* browser) {
    ComPtr<IWebBrowser2> web = QueryAs<IWebBrowser2>(browser);
    ComPtr<IDispatch> shown;
    if (!web || FAILED(web->get_Document(shown.GetAddressOf())) || !shown) return nullptr;
    return QueryAs<IHTMLDocument2>(shown.Get());
}

// The FRAME elements of document, or its IFRAME elements when it has none.
std::vector<ComPtr<IHTMLElement>> FrameElements(IHTMLDocument2* document) {
    std::vector<ComPtr<IHTMLElement>> result;
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return result;
    for (const wchar_t* tag : {L"FRAME", L"IFRAME"}) {
        ComPtr<IDispatch> found;
        if (FAILED(all->tags(Variant(tag), found.GetAddressOf())) || !found) continue;
        ComPtr<IHTMLElementCollection> frames = QueryAs<IHTMLElementCollection>(found.Get());
        LONG count = 0;
        if (!frames || FAILED(frames->get_length(&count))) continue;
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IDispatch> item;
            if (FAILED(frames->item(Variant(i), Variant(), item.GetAddressOf())) || !item) continue;
            if (auto element = QueryAs<IHTMLElement>(item.Get())) result.push_back(element);
        }
        // Stops after the first tag with elements, so IFRAMEs are searched only when the document
        // has no FRAMEs.
        if (count > 0) break;
    }
    return result;
}

bool InTree(IUnknown* browser, IHTMLDocument2* document, int depth) {
    if (document == nullptr || depth > kMaxFrameDepth) return false;
    // A match here means browser itself shows document. The loop below also matches when a frame
    // element is the browser, or when its shown document contains the browser at a deeper level.
    if (IsSameObject(ShownDocument(browser).Get(), document)) return true;
    for (const auto& element : FrameElements(document)) {
        ComPtr<IWebBrowser2> frame = QueryAs<IWebBrowser2>(element.Get());
        if (!frame) continue;
        if (IsSameObject(frame.Get(), browser)) return true;
        if (InTree(browser, ShownDocument(frame.Get()).Get(), depth + 1)) return true;
    }
    return false;
}

// Null when the sink reports no browser; the HRESULT is not checked.
ComPtr<IUnknown> BrowserOf(ISSVHtmlEvents* sink) {
    ComPtr<IUnknown> browser;
    sink->GetBrowser(browser.GetAddressOf());
    return browser;
}

ComPtr<IUnknown> DocumentOf(ISSVHtmlEvents* sink) {
    ComPtr<IUnknown> document;
    sink->GetDocument(document.GetAddressOf());
    return document;
}

}  // namespace

bool BrowserInTree(IUnknown* browser, IHTMLDocument2* document) {
    return browser != nullptr && InTree(browser, document, 0);
}

HRESULT HtmlEventSinks::Attach(IDispatch* browser, IWebBrowser2* top, ISnapshotViewer* viewer) {
    if (browser == nullptr || top == nullptr || viewer == nullptr) return E_POINTER;
    // The IUnknown is the COM identity, so the same browser reached through different interfaces
    // compares as equal.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(browser);
    ComPtr<IHTMLDocument2> topDocument = ShownDocument(top);
    if (!identity || !BrowserInTree(identity.Get(), topDocument.Get())) {
        // A browser already waiting is not added twice.
        for (const auto& pending : m_pending) {
            if (IsSameObject(pending.Get(), identity.Get())) return S_FALSE;
        }
        m_pending.push_back(identity);
        return S_FALSE;
    }
    HRESULT result = S_OK;
    std::vector<ComPtr<IUnknown>> waiting;
    // The pending list is rebuilt from scratch: browsers still outside the page go back into it,
    // and the others get sinks.
    waiting.swap(m_pending);
    for (auto& pending : waiting) {
        // The browser being attached is skipped here because it always gets its sink last, below.
        if (IsSameObject(pending.Get(), identity.Get())) continue;
        if (!BrowserInTree(pending.Get(), topDocument.Get())) {
            m_pending.push_back(std::move(pending));
            continue;
        }
        // One failure does not stop the rest; the call then returns E_FAIL.
        if (FAILED(CreateSink(pending.Get(), topDocument.Get(), viewer))) result = E_FAIL;
    }
    if (FAILED(CreateSink(identity.Get(), topDocument.Get(), viewer))) result = E_FAIL;
    return result;
}

HRESULT HtmlEventSinks::CreateSink(IUnknown* browser, IHTMLDocument2* topDocument,
                                   ISnapshotViewer* viewer) {
    // Pruning before the push keeps at most one sink per browser. It also drops sinks left over
    // from documents the new page replaced.
    Prune(browser, topDocument);
    ComPtr<SSVHtmlEvents> sink = MakeComObject<SSVHtmlEvents>();
    if (!sink) return E_FAIL;
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(browser);
    if (FAILED(sink->Init(viewer, dispatch.Get()))) return E_FAIL;
    try {
        m_sinks.push_back(ComPtr<ISSVHtmlEvents>(sink.Get()));
    } catch (...) {
        // Init has already hooked the sink to the browser, so a sink that cannot be stored is
        // unloaded and stops reporting.
        sink->ForceUnload();
        return E_FAIL;
    }
    return S_OK;
}

void HtmlEventSinks::Prune(IUnknown* browser, IHTMLDocument2* topDocument) {
    std::vector<ComPtr<ISSVHtmlEvents>> kept;
    for (auto& sink : m_sinks) {
        ComPtr<IUnknown> sinkBrowser = BrowserOf(sink.Get());
        // A sink stays only when all three hold: it belongs to another browser, its browser still
        // shows the document it watches, and that browser is still in the top page's tree. Kept
        // sinks keep their creation order.
        const bool stays =
            !IsSameObject(sinkBrowser.Get(), browser) &&
            IsSameObject(ShownDocument(sinkBrowser.Get()).Get(), DocumentOf(sink.Get()).Get()) &&
            BrowserInTree(sinkBrowser.Get(), topDocument);
        if (stays) {
            kept.push_back(std::move(sink));
        } else {
            sink->ForceUnload();
        }
    }
    m_sinks.swap(kept);
}

HRESULT HtmlEventSinks::RemoveByWindow(IUnknown* window) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        ComPtr<IUnknown> sinkWindow;
        (*it)->GetWindow(sinkWindow.GetAddressOf());
        // A null window never matches. Only the first sink with that window is removed.
        if (window != nullptr && IsSameObject(sinkWindow.Get(), window)) {
            // The sink is moved out before erasing so it stays alive for ForceUnload; returning at
            // once avoids using the invalidated iterator.
            ComPtr<ISSVHtmlEvents> sink = std::move(*it);
            m_sinks.erase(it);
            sink->ForceUnload();
            return S_OK;
        }
    }
    return E_FAIL;
}

void HtmlEventSinks::Clear() {
    std::vector<ComPtr<ISSVHtmlEvents>> sinks;
    // The member list is empty before any sink is told ForceUnload.
    sinks.swap(m_sinks);
    for (auto& sink : sinks) sink->ForceUnload();
    m_pending.clear();
}

bool HtmlEventSinks::Watches(IUnknown* browser) const {
    ComPtr<IHTMLDocument2> shown = ShownDocument(browser);
    if (!shown) return false;
    for (const auto& sink : m_sinks) {
        // Both the browser and the document it shows now must match, so a sink left on a document
        // the browser has navigated away from does not count.
        if (IsSameObject(BrowserOf(sink.Get()).Get(), browser) &&
            IsSameObject(DocumentOf(sink.Get()).Get(), shown.Get()))
            return true;
    }
    return false;
}

std::vector<LoadedFrame> HtmlEventSinks::Frames() const {
    std::vector<LoadedFrame> frames;
    for (const auto& sink : m_sinks) {
        ComPtr<IUnknown> window, document;
        sink->GetWindow(window.GetAddressOf());
        sink->GetDocument(document.GetAddressOf());
        // Either member is null when the sink gives no window or document, or when that object
        // lacks the interface.
        frames.push_back(LoadedFrame{QueryAs<IHTMLWindow2>(window.Get()),
                                     QueryAs<IHTMLDocument2>(document.Get())});
    }
    return frames;
}

}  // namespace snapvue
