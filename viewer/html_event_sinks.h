// The viewer's HTML event sinks: one SSVHtmlEvents for each document the hosted browser shows
// (the top document and every frame), in the order they were made, and the browsers whose
// sinks wait until their browser belongs to the shown page.
//
// Which sinks stay when a browser gets a new sink: the browser's own old sink goes, and so does
// every sink whose browser no longer belongs to the page the hosted browser shows, or that
// watches a document its browser no longer shows. So a sink never outlives its document and
// every shown document keeps exactly one sink, whichever frame navigates. Used on the viewer's
// thread only.
#pragma once

#include <vector>

#include "highlight/element_locator.h"
#include "highlight/ssv_html_events_interface.h"
#include "platform/browser/exdisp.h"

namespace snapvue {

// True when browser shows document, or is the browser of a FRAME element of document (of an
// IFRAME element when document has no FRAME element), or belongs so to the document of such a
// frame, at any depth.
bool BrowserInTree(IUnknown* browser, IHTMLDocument2* document);

class HtmlEventSinks {
public:
    HtmlEventSinks() = default;
    ~HtmlEventSinks() { Clear(); }
    HtmlEventSinks(const HtmlEventSinks&) = delete;
    HtmlEventSinks& operator=(const HtmlEventSinks&) = delete;

    // Gives browser (and every pending browser that now belongs to the page top shows) a sink
    // that reports to viewer. A browser outside that page waits in the pending list: S_FALSE.
    // E_FAIL when a sink cannot be made or attached (it is not kept); E_POINTER for nulls.
    HRESULT Attach(IDispatch* browser, IWebBrowser2* top, ISnapshotViewer* viewer);
    // Removes the sink of window (told ForceUnload, so it reports no more). S_OK when one was
    // removed, else E_FAIL.
    HRESULT RemoveByWindow(IUnknown* window);
    // Every sink is told ForceUnload; both lists are emptied.
    void Clear();
    // Pending browsers belong to the page they were waiting for.
    void ForgetPending() { m_pending.clear(); }

    // True when a sink watches the document browser shows now.
    bool Watches(IUnknown* browser) const;
    // The window and document of each sink, in creation order.
    std::vector<LoadedFrame> Frames() const;
    size_t Count() const { return m_sinks.size(); }
    size_t PendingCount() const { return m_pending.size(); }

private:
    HRESULT CreateSink(IUnknown* browser, IHTMLDocument2* topDocument, ISnapshotViewer* viewer);
    // Drops the sinks of browser and those of documents no longer shown under topDocument.
    void Prune(IUnknown* browser, IHTMLDocument2* topDocument);

    std::vector<ComPtr<ISSVHtmlEvents>> m_sinks;
    std::vector<ComPtr<IUnknown>> m_pending;
};

}  // namespace snapvue
