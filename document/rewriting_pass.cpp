/*
 * Runs the document-complete pass and the DOM helpers it uses. OnDocumentComplete first drops
 * events whose htlfp key is not the shown snapshot's. It then rewrites the document (placeholders,
 * NOSCRIPT content, busy DIVs), and only afterwards decides from the saved file behind the URL
 * whether frames need fixing. Frames are fixed either by name here (FixFramesByName,
 * NavigateEmptyFrame, GetFrameFileUrl) or by handing over to FrameTree::ContinueFrameVerification.
 * CompleteWhenIdle reports completion from the FrameTree counters of pending loads and
 * navigations. GetFrameFileUrl resolves files through the fileToUrl and frameNames maps filled by
 * the XML metadata reader.
 */
#include "document/rewriting_pass.h"

#include <algorithm>
#include <cwctype>

#include "components/file_components.h"
#include "document/placeholders.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/wininet/wininet.h"
#include "protocol/htlfp_url.h"

namespace snapvue {

namespace {

// Size in characters of the output buffer given to InternetCanonicalizeUrlW. When the call fails,
// for example because the decoded form does not fit, DecodeOnce returns its input unchanged.
constexpr DWORD kUrlCapacity = 8192;

// Upper-cases each character with towupper, which follows the current C locale. This lets the META
// searches below look for upper-case words only.
std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

// The document of a browser object: *isBrowser tells whether object answers IWebBrowser2.
ComPtr<IHTMLDocument2> DocumentOfBrowser(IUnknown* object, bool* isBrowser) {
    ComPtr<IWebBrowser2> browser;
    *isBrowser = object != nullptr &&
                 SUCCEEDED(object->QueryInterface(
                     IID_IWebBrowser2, reinterpret_cast<void**>(browser.GetAddressOf()))) &&
                 browser;
    // A null object, or one without IWebBrowser2, sets *isBrowser false. A browser whose document
    // is missing or not HTML returns null with *isBrowser true, which callers turn into S_FALSE
    // rather than E_UNEXPECTED.
    if (!*isBrowser) return nullptr;
    ComPtr<IDispatch> shown;
    if (FAILED(browser->get_Document(shown.GetAddressOf())) || !shown) return nullptr;
    ComPtr<IHTMLDocument2> document;
    shown.As(&document);
    return document;
}

HRESULT ElementsByTag(IHTMLDocument2* document, const wchar_t* tag,
                      ComPtr<IHTMLElementCollection>* out, LONG* count) {
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return E_FAIL;
    ComPtr<IDispatch> found;
    Variant name(tag);
    if (FAILED(all->tags(name, found.GetAddressOf())) || !found) return E_FAIL;
    // The collection from tags arrives as IDispatch and must answer IHTMLElementCollection. *count
    // is meaningful only when S_OK is returned.
    if (FAILED(found.As(out)) || !*out) return E_FAIL;
    if (FAILED((*out)->get_length(count))) return E_FAIL;
    return S_OK;
}

ComPtr<IHTMLElement> ElementAt(IHTMLElementCollection* elements, LONG index) {
    ComPtr<IDispatch> item;
    Variant position(index);
    Variant none;
    // The second argument stays VT_EMPTY so that item looks up by position alone. Any failure
    // gives a null element.
    if (FAILED(elements->item(position, none, item.GetAddressOf())) || !item) return nullptr;
    ComPtr<IHTMLElement> element;
    item.As(&element);
    return element;
}

// Replaces element by an empty shallow copy of itself.
HRESULT ReplaceByEmptyCopy(IHTMLElement* element) {
    ComPtr<IHTMLDOMNode> node;
    if (FAILED(element->QueryInterface(IID_IHTMLDOMNode,
                                       reinterpret_cast<void**>(node.GetAddressOf()))) ||
        !node) {
        return E_FAIL;
    }
    ComPtr<IHTMLDOMNode> copy;
    // VARIANT_FALSE clones without children, so the copy keeps the element's tag and attributes
    // but none of its content.
    if (FAILED(node->cloneNode(VARIANT_FALSE, copy.GetAddressOf())) || !copy) return E_FAIL;
    Variant empty(L"");
    if (FAILED(copy->put_nodeValue(empty))) return E_FAIL;
    ComPtr<IHTMLDOMNode> replaced;
    // replaceNode puts the copy where the element was. The old node it returns is not used.
    if (FAILED(node->replaceNode(copy.Get(), replaced.GetAddressOf()))) return E_FAIL;
    return S_OK;
}

std::wstring DecodeOnce(const std::wstring& url) {
    std::wstring buffer(kUrlCapacity, L'\0');
    DWORD length = kUrlCapacity;
    // ICU_DECODE turns escape sequences into characters, ICU_NO_ENCODE keeps the result from being
    // escaped again, and ICU_NO_META leaves "." and ".." segments in place. As a result, exactly
    // one level of escaping is removed.
    if (!InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &length,
                                  ICU_DECODE | ICU_NO_ENCODE | ICU_NO_META)) {
        return url;
    }
    // On success length holds the number of characters written, so the buffer is trimmed to the
    // decoded URL.
    buffer.resize(length);
    return buffer;
}

}  // namespace

HRESULT RemoveNoScriptContent(IUnknown* browser, DWORD flags) {
    // With scripts running the browser hides NOSCRIPT content itself.
    if (!(flags & DLCTL_NO_SCRIPTS)) return S_FALSE;
    bool isBrowser = false;
    ComPtr<IHTMLDocument2> document = DocumentOfBrowser(browser, &isBrowser);
    if (!isBrowser) return E_UNEXPECTED;
    if (!document) return S_FALSE;
    ComPtr<IHTMLElementCollection> elements;
    LONG count = 0;
    if (FAILED(ElementsByTag(document.Get(), L"NOSCRIPT", &elements, &count))) {
        return E_UNEXPECTED;
    }
    if (count == 0) return S_FALSE;
    HRESULT result = S_OK;
    Bstr empty(L"");
    // Walking from the last element to the first keeps the positions still to visit valid if
    // replacing an element changes the collection.
    for (LONG i = count - 1; i >= 0; --i) {
        ComPtr<IHTMLElement> element = ElementAt(elements.Get(), i);
        if (!element) {
            result = E_FAIL;
            continue;
        }
        // Setting innerHTML to empty is tried first. Only when the engine refuses is the element
        // swapped for an empty shallow copy. A failure marks the result E_FAIL, but the loop goes
        // on with the remaining elements.
        if (SUCCEEDED(element->put_innerHTML(empty.Get()))) continue;
        if (FAILED(ReplaceByEmptyCopy(element.Get()))) result = E_FAIL;
    }
    return result;
}

HRESULT HideBusyDivs(IUnknown* browser, const std::wstring& ignoreDivById) {
    bool isBrowser = false;
    ComPtr<IHTMLDocument2> document = DocumentOfBrowser(browser, &isBrowser);
    if (!isBrowser) return E_UNEXPECTED;
    if (!document) return S_FALSE;
    ComPtr<IHTMLElementCollection> elements;
    LONG count = 0;
    if (FAILED(ElementsByTag(document.Get(), L"DIV", &elements, &count))) return E_UNEXPECTED;
    if (count == 0) return S_FALSE;
    HRESULT result = S_OK;
    Bstr none(L"none");
    for (LONG i = count - 1; i >= 0; --i) {
        ComPtr<IHTMLElement> element = ElementAt(elements.Get(), i);
        ComPtr<IHTMLStyle> style;
        if (!element || FAILED(element->get_style(style.GetAddressOf())) || !style) {
            result = E_FAIL;
            continue;
        }
        bool hide = false;
        // The two tests exclude each other. With an id given, cursor styles are not looked at, so
        // a DIV with a wait cursor and another id stays visible.
        if (!ignoreDivById.empty()) {
            Bstr id;
            hide = SUCCEEDED(element->get_id(id.Out())) && !id.Empty() &&
                   EqualsNoCase(id.View(), ignoreDivById);
        } else {
            Bstr cursor;
            hide = SUCCEEDED(style->get_cursor(cursor.Out())) && !cursor.Empty() &&
                   EqualsNoCase(cursor.View(), L"wait");
        }
        // Only the DIVs chosen above are changed. A failed put_display marks E_FAIL without
        // stopping the loop.
        if (hide && FAILED(style->put_display(none.Get()))) result = E_FAIL;
    }
    return result;
}

HRESULT DetectMetaRefresh(IHTMLDocument2* document, bool* refreshes) {
    if (document == nullptr || refreshes == nullptr) return E_POINTER;
    ComPtr<IHTMLElementCollection> elements;
    LONG count = 0;
    if (FAILED(ElementsByTag(document, L"META", &elements, &count))) return E_FAIL;
    Bstr contentName(L"CONTENT");
    // Without any META element the loop does nothing, and *refreshes ends false with S_OK.
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IHTMLElement> element = ElementAt(elements.Get(), i);
        if (!element) continue;
        Variant content;
        if (FAILED(element->getAttribute(contentName.Get(), 0, content.Out())) ||
            content.vt != VT_BSTR) {
            continue;
        }
        // CONTENT is read as an attribute, not from the markup. A value such as "5; url=next.htm"
        // upper-cases to text containing "URL" and is skipped.
        const std::wstring value = Upper(BstrToWstring(content.bstrVal));
        // Only a refresh of the page itself counts: one that names a URL goes elsewhere.
        if (value.empty() || value.find(L"URL") != std::wstring::npos) continue;
        Bstr outer;
        if (FAILED(element->get_outerHTML(outer.Out()))) continue;
        const std::wstring markup = Upper(outer.ToWstring());
        const size_t word = markup.find(L"HTTP-EQUIV");
        // word + 11 steps over "HTTP-EQUIV" and the one character after it, normally "=". The size
        // check keeps substr from throwing std::out_of_range when the word ends the markup.
        if (word == std::wstring::npos || word + 11 > markup.size()) continue;
        std::wstring equiv = markup.substr(word + 11);
        // Cutting at the next "=" limits the search to the HTTP-EQUIV value and the name of the
        // following attribute. For <META HTTP-EQUIV="Refresh" CONTENT="5"> the text left is
        // "REFRESH" CONTENT (with the quotes), which contains REFRESH.
        equiv = equiv.substr(0, equiv.find(L'='));
        if (equiv.find(L"REFRESH") != std::wstring::npos) {
            *refreshes = true;
            return S_OK;
        }
    }
    *refreshes = false;
    return S_OK;
}

// ---- The pass --------------------------------------------------------------------------------

void RewritingPass::CompleteWhenIdle() {
    // Both the FrameTree's pending document loads and its pending navigations must be zero. Either
    // counter above zero leaves completion unreported.
    if (m_frames.PendingDocumentLoads() == 0 && m_frames.PendingNavigations() == 0) {
        m_host.ReportLoadComplete();
    }
}

HRESULT RewritingPass::OnDocumentComplete(IDispatch* browser, const std::wstring& url) {
    // Events of an earlier snapshot change nothing. Only htlfp URLs carry a key.
    const std::wstring key = GetHtlfpKey(url, false);
    // An empty key means the URL is not an htlfp URL. Such documents pass, so documents outside
    // the snapshot scheme are still rewritten below.
    if (!key.empty() && key != m_host.ShownSnapshotKey()) return S_OK;

    const DWORD flags = m_host.DownloadControlFlags();
    // These rewriting steps, and ReportLoading, run for every accepted document before the file
    // checks. Documents that are not saved files of the snapshot therefore still get placeholders
    // and NOSCRIPT handling.
    ReplaceEmbeddedObjects(browser, flags);
    RemoveNoScriptContent(browser, flags);
    const SnapshotLoadState& state = m_host.SnapshotState();
    // Busy DIVs are hidden only when testFamily is nonzero. LoadUnguarded resets it to 0 for each
    // new snapshot.
    if (state.testFamily != 0) HideBusyDivs(browser, m_host.IgnoreDivById());
    m_host.ReportLoading();

    const std::wstring file = GetHtlfpFileName(url, false);
    IPathUtility* paths = m_host.PathUtility();
    if (paths == nullptr) return S_OK;
    // Only directory is checked. A path for which SplitPath gives no directory is taken as not a
    // saved file of the snapshot.
    Bstr fileText(file), folder, directory, stem, extension;
    if (FAILED(paths->SplitPath(fileText.Get(), folder.Out(), directory.Out(), stem.Out(),
                                extension.Out())) ||
        directory.Empty()) {
        return S_OK;  // not a saved file of the snapshot
    }

    // In a single-document load, one pending load is finished and completion is checked. fileToUrl
    // is not consulted and frames are not looked at.
    if (m_host.IsSingleDocumentLoad()) {
        if (m_frames.PendingDocumentLoads() > 0) m_frames.FinishPendingDocumentLoad();
        CompleteWhenIdle();
        return S_OK;
    }
    // Only files ReadResources recorded in fileToUrl go on to refresh detection and frame fixing.
    // Other files return without touching the pending counters.
    if (state.fileToUrl.find(file) == state.fileToUrl.end()) return S_OK;

    FrameTarget target(browser, &m_frames);
    ComPtr<IHTMLDocument2> document;
    // An empty target leaves document null. That skips refresh detection and FixFramesByName
    // below, but a pending load is still finished and completion checked.
    if (!target.IsEmpty() && FAILED(target.GetDocument(document.GetAddressOf()))) return E_FAIL;

    if (!m_host.PageRefreshes() && document) {
        bool refreshes = false;
        // Once the flag is true it is never tested again. A failed detection counts as refreshing,
        // so an unreadable page is treated like one that reloads itself.
        m_host.SetPageRefreshes(FAILED(DetectMetaRefresh(document.Get(), &refreshes)) || refreshes);
    }
    // A load is finished only when one is pending, and only after refresh detection.
    if (m_frames.PendingDocumentLoads() > 0) m_frames.FinishPendingDocumentLoad();

    if (state.useFrameIndex == 0) {
        if (document) {
            HRESULT hr = FixFramesByName(document.Get(), folder.ToWstring(), stem.ToWstring(),
                                         extension.ToWstring());
            // When a frame could not be fixed, the failure is returned without calling
            // CompleteWhenIdle, so this event reports no completion.
            if (FAILED(hr)) return hr;
        }
        CompleteWhenIdle();
        return S_OK;
    }
    // With useFrameIndex nonzero, frame checking is left to the FrameTree, and completion is not
    // checked here.
    m_frames.ContinueFrameVerification();
    return S_OK;
}

HRESULT RewritingPass::FixFramesByName(IHTMLDocument2* document, const std::wstring& folder,
                                       const std::wstring& stem, const std::wstring& extension) {
    ComPtr<IHTMLElementCollection> elements;
    LONG count = 0;
    if (FAILED(m_frames.GetFrameElements(document, &elements)) ||
        FAILED(elements->get_length(&count))) {
        // A page whose frame elements cannot be listed is treated as having none, which is S_OK.
        count = 0;
    }
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        Variant index(i);
        Variant none;
        // Failing to read an element aborts the whole walk with E_FAIL, unlike the per-frame skips
        // below.
        if (FAILED(elements->item(index, none, item.GetAddressOf())) || !item) return E_FAIL;
        ComPtr<IWebBrowser2> frame;
        if (FAILED(item.As(&frame)) || !frame) continue;
        ComPtr<IDispatch> shown;
        ComPtr<IHTMLDocument2> frameDocument;
        if (FAILED(frame->get_Document(shown.GetAddressOf())) || !shown ||
            FAILED(shown.As(&frameDocument)) || !frameDocument) {
            // A frame without an HTML document is navigated through the window collection at the
            // same index. Its result is ignored, so the walk goes on either way.
            NavigateEmptyFrame(document, i, folder, stem, extension);
            continue;
        }
        ComPtr<IHTMLWindow2> window;
        Bstr name;
        if (FAILED(frameDocument->get_parentWindow(window.GetAddressOf())) || !window ||
            FAILED(window->get_name(name.Out()))) {
            continue;
        }
        std::wstring expected;
        // Any nonzero result skips the frame: a failure, or 1 when the name matched two frame
        // files of this page.
        if (GetFrameFileUrl(name.ToWstring(), folder, stem, extension, i, &expected) != 0) {
            continue;
        }
        Bstr shownUrl;
        if (FAILED(frameDocument->get_URL(shownUrl.Out()))) continue;
        // The shown URL is decoded once before comparing, so an escaped form of the expected URL
        // counts as already right and is not navigated again.
        if (SameUrl(DecodeOnce(shownUrl.ToWstring()), expected)) continue;
        // The frame's window is no browser of its own; its element is the frame's browser.
        if (FAILED(m_frames.NavigateFrame(item.Get(), expected.c_str()))) return E_FAIL;
    }
    return S_OK;
}

HRESULT RewritingPass::NavigateEmptyFrame(IHTMLDocument2* document, LONG index,
                                          const std::wstring& folder, const std::wstring& stem,
                                          const std::wstring& extension) {
    if (document == nullptr) return E_INVALIDARG;
    ComPtr<IHTMLFramesCollection2> windows;
    if (FAILED(document->get_frames(windows.GetAddressOf())) || !windows) return E_FAIL;
    Variant position(index);
    Variant item;
    // The index picks a window in the frames collection, so the frames collection must list frames
    // in the same order as the frame elements FixFramesByName walked.
    if (FAILED(windows->item(&position, item.Out())) || item.vt != VT_DISPATCH ||
        item.pdispVal == nullptr) {
        return E_FAIL;
    }
    ComPtr<IHTMLWindow2> window;
    if (FAILED(item.pdispVal->QueryInterface(IID_IHTMLWindow2,
                                             reinterpret_cast<void**>(window.GetAddressOf()))) ||
        !window) {
        return E_FAIL;
    }
    Bstr name;
    // A failed name read leaves the name empty. GetFrameFileUrl looks that name up like any other
    // before falling back to the frame index.
    window->get_name(name.Out());
    std::wstring expected;
    HRESULT hr = GetFrameFileUrl(name.ToWstring(), folder, stem, extension, index, &expected);
    // Negative results are failures. Both 0 and 1 come with a URL and lead to a navigation, and
    // that value is what is returned.
    if (hr < 0) return hr;
    if (FAILED(m_frames.NavigateFrame(window.Get(), expected.c_str()))) return E_FAIL;
    return hr;
}

HRESULT RewritingPass::GetFrameFileUrl(const std::wstring& frameName, const std::wstring& folder,
                                       const std::wstring& stem, const std::wstring& extension,
                                       LONG frameIndex, std::wstring* url) {
    if (url == nullptr) return E_POINTER;
    const SnapshotLoadState& state = m_host.SnapshotState();
    IPathUtility* paths = m_host.PathUtility();
    std::wstring frameFile;
    // Stays 0 unless two candidate files are found for the name, and is then 1.
    HRESULT flag = 0;
    auto names = state.frameNames.find(frameName);
    if (names != state.frameNames.end()) {
        for (const std::wstring& entry : names->second) {
            // A frame file of this page itself: stem + "f" + index + extension, not one of a
            // frame nested deeper.
            const bool candidate = entry.starts_with(stem) &&
                                   entry.size() > stem.size() + extension.size() + 1 &&
                                   entry.find(L'f', stem.size() + 1) == std::wstring::npos;
            // Take stem "page" and extension "htm". "pagef0.htm" is a candidate: it has 10
            // characters, more than 4+3+1, and no "f" from position 5 on. "pagef0f1.htm" is not a
            // candidate, because a second "f" follows.
            if (!candidate) continue;
            // A second candidate makes the name ambiguous. The first path is dropped and flag
            // becomes 1, leaving only the index fallback below.
            if (!frameFile.empty()) {
                frameFile.clear();
                flag = 1;
                break;
            }
            Bstr directory(folder), name(entry), path;
            // A missing path utility or a failed join fails the whole lookup, even if a later
            // entry could match.
            if (paths == nullptr ||
                FAILED(paths->BuildPath(directory.Get(), name.Get(), path.Out()))) {
                return E_FAIL;
            }
            frameFile = path.ToWstring();
        }
    }
    if (frameFile.empty() && state.allFramesSaved != 0) {
        // This fallback builds the path by position. Folder "C:\s\", stem "page", index 2 and
        // extension "htm" give "C:\s\pagef2.htm", which must equal a fileToUrl key character for
        // character.
        frameFile = folder + stem + L"f" + std::to_wstring(frameIndex) + L"." + extension;
    }
    auto recorded = state.fileToUrl.find(frameFile);
    // Without a recorded URL or a current snapshot key, no htlfp URL can be built, so the result
    // is E_FAIL. This also covers an empty frameFile.
    if (recorded == state.fileToUrl.end() || recorded->second.empty() ||
        state.snapshotKey.empty()) {
        return E_FAIL;
    }
    *url = BuildHtlfpUrl(state.snapshotKey, frameFile, recorded->second, std::wstring());
    // 1 is returned even when the URL came from the index fallback after an ambiguous name.
    return flag;
}

}  // namespace snapvue
