// The pass run on every completed document of the hosted browser (the top page or a frame): it
// replaces applets and ActiveX objects by placeholders, empties NOSCRIPT elements when scripts
// are off, hides busy DIVs of pages that cover themselves with them, notes a page that
// refreshes itself, makes every frame show its own saved file (by frame name or by frame key)
// and reports the load complete when nothing is pending any more. Runs on the viewer's thread
// inside the browser's events; it never blocks: frame navigations are started and their
// completions run the pass again.
#pragma once

#include <string>

#include "document/document_host.h"
#include "document/frame_tree.h"

namespace snapvue {

// Empties the NOSCRIPT elements of browser's document when flags forbid scripts; an element
// whose innerHTML cannot be set is replaced by an empty copy of itself. S_FALSE when scripts
// run, there is no document or no NOSCRIPT element; E_UNEXPECTED when browser is no browser or
// the elements cannot be listed; E_FAIL when an element could not be emptied.
HRESULT RemoveNoScriptContent(IUnknown* browser, DWORD flags);
// Hides (display none) the DIVs of browser's document whose id equals ignoreDivById (any case)
// or, when ignoreDivById is empty, whose style cursor is "wait" (any case). S_FALSE without a
// document or DIV; E_UNEXPECTED when they cannot be listed; E_FAIL when a DIV could not be
// hidden (the others still are).
HRESULT HideBusyDivs(IUnknown* browser, const std::wstring& ignoreDivById);
// *refreshes: the document has a META refresh that reloads the page itself (no URL in its
// CONTENT). E_POINTER for null arguments; E_FAIL when the META elements cannot be listed.
HRESULT DetectMetaRefresh(IHTMLDocument2* document, bool* refreshes);

class RewritingPass {
public:
    RewritingPass(DocumentHost& host, FrameTree& frames) : m_host(host), m_frames(frames) {}

    // The pass for the completed document of browser, whose URL is url. S_OK in all normal
    // cases (also for a document of an earlier snapshot, which is left alone); a failure when a
    // frame could not be fixed.
    HRESULT OnDocumentComplete(IDispatch* browser, const std::wstring& url);
    // Navigates the frame index of document, which has no document yet, to the saved file of
    // its name. E_INVALIDARG for a null document; E_FAIL when the frame cannot be had or
    // navigated; otherwise GetFrameFileUrl's result.
    HRESULT NavigateEmptyFrame(IHTMLDocument2* document, LONG index, const std::wstring& folder,
                               const std::wstring& stem, const std::wstring& extension);
    // The htlfp URL of the saved file for the frame frameName (index frameIndex) of the page
    // folder + stem + "." + extension. 0, or 1 when the name matches two frame files of that
    // page (no URL then); E_POINTER for a null out; E_FAIL when no recorded file is found.
    HRESULT GetFrameFileUrl(const std::wstring& frameName, const std::wstring& folder,
                            const std::wstring& stem, const std::wstring& extension,
                            LONG frameIndex, std::wstring* url);

private:
    HRESULT FixFramesByName(IHTMLDocument2* document, const std::wstring& folder,
                            const std::wstring& stem, const std::wstring& extension);
    void CompleteWhenIdle();

    DocumentHost& m_host;
    FrameTree& m_frames;
};

}  // namespace snapvue
