/*
 * Walks the frames of the hosted browser's top document, checks each against the URL that the
 * loaded snapshot expects, and sends the first wrong frame to the expected URL. VerifyFrames
 * builds keys such as "0.1-0" from kind marks and per-mark ordinals and looks them up in the
 * snapshot state. m_pendingNavigations and m_pendingDocumentLoads count outstanding work;
 * ContinueFrameVerification walks again only when both are zero, and reports load complete unless
 * a new navigation was started. Frames that are plain documents are replaced by documents created
 * from a URL and registered under their root element; CompleteCreatedDocument finishes each one
 * once it is complete and resumes the walk. The remaining methods find a frame by key or by
 * hosting element, and poll readiness.
 */
#include "document/frame_tree.h"

#include "document/resource_styles.h"

#include <cwchar>
#include <cwctype>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/mshtml/events.h"
#include "platform/wininet/wininet.h"
#include "protocol/htlfp_url.h"

namespace snapvue {

namespace {

// The buffer size is in wide characters. If a URL is too long to canonicalize into it, the call
// fails and the URL is compared as it stands.
constexpr DWORD kDecodeCapacity = 8192;

// Decodes until a pass changes the length no more (the text as it was when a pass fails).
std::wstring DecodeFully(const std::wstring& url) {
    // Each pass decodes one layer of escapes: "a%2520b" becomes "a%20b", then "a b", and a third
    // pass that leaves the length at 3 ends the loop.
    std::wstring current = url;
    for (;;) {
        std::wstring buffer(kDecodeCapacity, L'\0');
        DWORD length = kDecodeCapacity;
        if (!InternetCanonicalizeUrlW(current.c_str(), buffer.data(), &length,
                                      ICU_DECODE | ICU_NO_ENCODE)) {
            return current;
        }
        buffer.resize(length);
        // An unchanged length is taken to mean nothing more was decoded.
        const bool settled = buffer.size() == current.size();
        current.swap(buffer);
        if (settled) return current;
    }
}

// tags gives an IDispatch, and only a result that is an element collection counts as success.
HRESULT TagsOf(IHTMLElementCollection* all, const wchar_t* tag,
               ComPtr<IHTMLElementCollection>* out) {
    ComPtr<IDispatch> found;
    Variant name(tag);
    if (FAILED(all->tags(name, found.GetAddressOf())) || !found) return E_FAIL;
    if (FAILED(found.As(out)) || !*out) return E_FAIL;
    return S_OK;
}

LONG LengthOf(IHTMLElementCollection* collection) {
    LONG length = 0;
    // -1 marks a length that could not be read; GetFrames treats a negative length as failure.
    if (FAILED(collection->get_length(&length))) return -1;
    return length;
}

// The IUnknown identity is used so that the same object, reached through different interfaces,
// gives one map key.
ComPtr<IUnknown> IdentityOf(IUnknown* object) {
    ComPtr<IUnknown> identity;
    if (object != nullptr) {
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
    }
    return identity;
}

ComPtr<IHTMLDocument2> DocumentOf(FrameTarget& target) {
    ComPtr<IHTMLDocument2> document;
    if (FAILED(target.GetDocument(document.GetAddressOf()))) return nullptr;
    return document;
}

}  // namespace

// Two URLs are the same when they are equal, or when one is the other plus a single trailing slash
// or backslash. "a/b" and "a/b/" are the same; "a/b" and "a/b//" are not, and neither are "a/bc"
// and "a/b/".
bool SameUrl(std::wstring_view a, std::wstring_view b) {
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::wstring_view tailA = a.substr(common);
    std::wstring_view tailB = b.substr(common);
    if (tailA.empty() && tailB.empty()) return true;
    if (!tailA.empty() && !tailB.empty()) return false;
    std::wstring_view tail = tailA.empty() ? tailB : tailA;
    return tail.size() == 1 && (tail[0] == L'/' || tail[0] == L'\\');
}

FrameTree::~FrameTree() {
    // Reset also unadvises the created documents' event sinks, so destruction does this too.
    Reset();
}

void FrameTree::Reset() {
    m_pendingNavigations = 0;
    m_pendingDocumentLoads = 0;
    m_lastReplacedFrameKey.clear();
    // Keys are never empty, so the first CountAttempt after a reset sees a new key and sets the
    // count to 1.
    m_replaceAttempts = static_cast<ULONG>(-1);
    m_registered.clear();
    // m_advised is swapped out first, so the member is already empty while the Unadvise calls run.
    std::vector<AdvisedDocument> advised;
    advised.swap(m_advised);
    for (AdvisedDocument& entry : advised) ReleaseAdvised(entry);
    m_polledUrls.clear();
    m_lastUninitializedUrl.clear();
    m_uninitializedPolls = 0;
    m_lastPolledUrl.clear();
    m_lastPolledFrameCount = 0;
}

void FrameTree::ReleaseAdvised(AdvisedDocument& advised) {
    // Unadvise is given the host's current sink; entries that have no advice object are skipped.
    if (advised.advice) advised.advice->Unadvise(m_host.DocumentEventSink());
}

ComPtr<IHTMLDocument2> FrameTree::TopDocument() {
    ComPtr<IWebBrowser2> browser = m_host.TopBrowser();
    if (!browser) return nullptr;
    ComPtr<IDispatch> shown;
    if (FAILED(browser->get_Document(shown.GetAddressOf())) || !shown) return nullptr;
    ComPtr<IHTMLDocument2> document;
    shown.As(&document);
    return document;
}

std::wstring FrameTree::ExpectedUrl(const std::wstring& key, bool* found) {
    const SnapshotLoadState& state = m_host.SnapshotState();
    // The expected-frame map is searched before the XML map, and the first map that holds the key
    // wins.
    for (const auto* map : {&state.expectedFrameUrls, &state.xmlFrameUrls}) {
        auto entry = map->find(key);
        if (entry != map->end()) {
            *found = true;
            return entry->second;
        }
    }
    *found = false;
    return std::wstring();
}

// ---- Enumeration -----------------------------------------------------------------------------

HRESULT FrameTree::GetFrameElements(IHTMLDocument2* document, ComPtr<IHTMLElementCollection>* out) {
    if (document == nullptr || out == nullptr) return E_POINTER;
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return E_FAIL;
    ComPtr<IHTMLElementCollection> frames;
    if (FAILED(TagsOf(all.Get(), L"FRAME", &frames))) return E_FAIL;
    // FRAME elements win, and IFRAMEs are looked at only when there are none. A length that cannot
    // be read (-1) is not 0, so the FRAME collection is returned in that case.
    if (LengthOf(frames.Get()) != 0) {
        *out = frames;
        return S_OK;
    }
    if (FAILED(TagsOf(all.Get(), L"IFRAME", &frames))) return E_FAIL;
    *out = frames;
    return S_OK;
}

// Lists the FRAME elements or, when there are none, the IFRAME elements followed by the documents
// registered under this document's root element. The result is S_FALSE when both are empty.
HRESULT FrameTree::GetFrames(IHTMLDocument2* document, FrameList* frames) {
    if (document == nullptr || frames == nullptr) return E_FAIL;
    frames->clear();
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return E_FAIL;
    ComPtr<IHTMLElementCollection> elements;
    if (FAILED(TagsOf(all.Get(), L"FRAME", &elements))) return E_FAIL;
    LONG count = LengthOf(elements.Get());
    if (count < 0) return E_FAIL;
    const RegisteredEntry* registered = nullptr;
    // Registered documents are appended only in the IFRAME case, found by the root element's
    // identity.
    if (count == 0) {
        if (FAILED(TagsOf(all.Get(), L"IFRAME", &elements))) return E_FAIL;
        count = LengthOf(elements.Get());
        if (count < 0) return E_FAIL;
        ComPtr<IHTMLDocument3> document3;
        ComPtr<IHTMLElement> root;
        if (SUCCEEDED(document->QueryInterface(
                IID_IHTMLDocument3, reinterpret_cast<void**>(document3.GetAddressOf()))) &&
            document3 && SUCCEEDED(document3->get_documentElement(root.GetAddressOf())) && root) {
            ComPtr<IUnknown> identity = IdentityOf(root.Get());
            if (!identity) return E_FAIL;
            auto found = m_registered.find(identity.Get());
            if (found != m_registered.end()) registered = &found->second;
        }
    }
    const size_t extra = registered != nullptr ? registered->documents.size() : 0;
    if (count == 0 && extra == 0) return S_FALSE;
    try {
        // Elements are taken by index; any missing item clears the list, so the caller never sees
        // a partial one.
        frames->reserve(static_cast<size_t>(count) + extra);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IDispatch> item;
            Variant index(i);
            Variant none;
            if (FAILED(elements->item(index, none, item.GetAddressOf())) || !item) {
                frames->clear();
                return E_FAIL;
            }
            frames->push_back(item);
        }
        if (registered != nullptr) {
            for (const auto& entry : registered->documents) {
                // Registered documents are added as IDispatch, and FrameTarget later turns each
                // into a DocumentFrameTarget.
                frames->push_back(ComPtr<IDispatch>(static_cast<IDispatch*>(entry.Get())));
            }
        }
    } catch (const std::bad_alloc&) {
        frames->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- Verification ----------------------------------------------------------------------------

bool FrameTree::CountAttempt(const std::wstring& key) {
    // Counts consecutive corrections of the same key. With a tolerance of 2, the first correction
    // of "0.1" counts 1, the second 2, and the third gives false. Any other key restarts the count
    // at 1, and a negative tolerance means no limit.
    if (key == m_lastReplacedFrameKey) {
        ++m_replaceAttempts;
        const LONG tolerance = m_host.ReplaceAttemptsTolerance();
        if (tolerance >= 0 && m_replaceAttempts > static_cast<ULONG>(tolerance)) return false;
    } else {
        m_replaceAttempts = 1;
    }
    return true;
}

HRESULT FrameTree::NavigateToExpected(IUnknown* object, const std::wstring& key,
                                      const std::wstring& url) {
    // The navigation's own result is not used; the key is recorded so that CountAttempt can tell a
    // repeat. The returned 1 tells ContinueFrameVerification that a navigation was started.
    NavigateFrame(object, url.c_str());
    m_lastReplacedFrameKey = key;
    return 1;
}

// Depth first, the walk stops at the first frame that needs a navigation (1) or that fails. It
// returns S_OK when every frame it reaches shows its expected URL.
HRESULT FrameTree::VerifyFrames(IHTMLDocument2* document, const std::wstring& parentKey) {
    if (document == nullptr) return E_INVALIDARG;
    FrameList frames;
    HRESULT hr = GetFrames(document, &frames);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    // A document with no frames passes.
    if (hr == S_FALSE) return S_OK;
    if (frames.empty()) return E_FAIL;

    // Ordinals are counted per kind mark, so frames marked ".", "." and "-" under "0" get the keys
    // "0.0", "0.1" and "0-0".
    std::map<std::wstring, LONG> ordinals;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]) continue;
        FrameTarget target(frames[i].Get(), this);
        if (target.IsEmpty()) continue;
        std::wstring mark;
        if (FAILED(target.GetKindMark(&mark)) || mark.empty()) continue;
        auto [slot, added] = ordinals.emplace(mark, 0);
        if (!added) ++slot->second;
        const std::wstring key = parentKey + mark + std::to_wstring(slot->second);

        bool known = false;
        const std::wstring expected = ExpectedUrl(key, &known);
        // Frames past one that the snapshot does not know are not visited either.
        if (!known) return S_OK;

        ComPtr<IHTMLDocument2> frameDocument;
        hr = target.GetDocument(frameDocument.GetAddressOf());
        if (FAILED(hr)) return hr;
        // A frame without a document is reached through the parent's frames collection at the same
        // index, and that window is navigated.
        if (!frameDocument) {
            if (!CountAttempt(key)) return E_FAIL;
            ComPtr<IHTMLFramesCollection2> windows;
            if (FAILED(document->get_frames(windows.GetAddressOf())) || !windows) {
                return E_UNEXPECTED;
            }
            Variant index(static_cast<LONG>(i));
            Variant window;
            if (FAILED(windows->item(&index, window.Out())) || window.vt != VT_DISPATCH ||
                window.pdispVal == nullptr) {
                return E_UNEXPECTED;
            }
            ComPtr<IHTMLWindow2> frameWindow;
            if (FAILED(window.pdispVal->QueryInterface(
                    IID_IHTMLWindow2, reinterpret_cast<void**>(frameWindow.GetAddressOf()))) ||
                !frameWindow) {
                return E_UNEXPECTED;
            }
            return NavigateToExpected(frameWindow.Get(), key, expected);
        }

        Bstr shown;
        if (FAILED(frameDocument->get_URL(shown.Out()))) return E_FAIL;
        // Both sides go through the same decoding: a saved file name with "%" in it is escaped
        // in the URL, and decoding only the shown side would never find it equal.
        const std::wstring bare = RebuildHtlfpUrl(DecodeFully(shown.ToWstring()), L"", true);
        // On a mismatch the frame is sent to the expected URL, unless this key has used up its
        // attempts, which ends the walk with E_FAIL.
        if (!SameUrl(bare, RebuildHtlfpUrl(DecodeFully(expected), L"", true))) {
            if (!CountAttempt(key)) return E_FAIL;
            return NavigateToExpected(frames[i].Get(), key, expected);
        }
        // Only a frame whose URL matches is entered; its children get keys under its own key, and
        // any result other than S_OK stops the walk.
        hr = VerifyFrames(frameDocument.Get(), key);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT FrameTree::NavigateFrame(IUnknown* object, const wchar_t* url) {
    FrameTarget target(object, this);
    if (target.IsEmpty()) return E_UNEXPECTED;
    // The count is raised before Navigate runs. For a document target, ReplaceRegisteredDocument
    // moves it over to the document-load count.
    ++m_pendingNavigations;
    return target.Navigate(url);
}

HRESULT FrameTree::ContinueFrameVerification() {
    // While anything is still navigating or loading, this returns 0 and does nothing.
    if (m_pendingDocumentLoads != 0 || m_pendingNavigations != 0) return 0;
    ComPtr<IHTMLDocument2> top = TopDocument();
    // "0" is the top document's key and the start of every frame key.
    HRESULT hr = top ? VerifyFrames(top.Get(), L"0") : E_FAIL;
    // A result of 1 means a frame was sent elsewhere; load complete is reported when the walk ends
    // any other way, failure included.
    if (hr == 1) return 1;
    m_host.ReportLoadComplete();
    return hr;
}

// ---- Created documents -----------------------------------------------------------------------

HRESULT FrameTree::RegisterDocument(IUnknown* root, IHTMLDocument2* document) {
    if (root == nullptr || document == nullptr) return E_POINTER;
    // Documents are grouped by the root's IUnknown identity. entry.key keeps the root alive while
    // the entry exists, and the same document pushed twice is stored twice.
    ComPtr<IUnknown> identity = IdentityOf(root);
    if (!identity) return E_NOINTERFACE;
    try {
        RegisteredEntry& entry = m_registered[identity.Get()];
        entry.key = identity;
        entry.documents.push_back(ComPtr<IHTMLDocument2>(document));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT FrameTree::ReplaceRegisteredDocument(IHTMLDocument2* current, const wchar_t* url,
                                             ComPtr<IHTMLDocument2>* created) {
    RegisteredEntry* entry = nullptr;
    size_t position = 0;
    // The registry is searched for the first slot that holds current, compared by COM identity.
    for (auto& [identity, candidate] : m_registered) {
        for (size_t i = 0; i < candidate.documents.size() && entry == nullptr; ++i) {
            if (IsSameObject(candidate.documents[i].Get(), current)) {
                entry = &candidate;
                position = i;
            }
        }
        if (entry != nullptr) break;
    }
    if (entry == nullptr) return E_FAIL;

    ComPtr<IDocumentCompanionSource> source;
    // The root must offer IDocumentCompanionSource. The companion it creates is given the document
    // once that document is complete.
    if (FAILED(entry->key.As(&source)) || !source) return E_NOINTERFACE;
    ComPtr<IUnknown> companion;
    HRESULT hr = source->CreateCompanion(companion.GetAddressOf());
    if (FAILED(hr)) return hr;
    if (!companion) return E_FAIL;
    ComPtr<IHTMLDocument4> factory;
    if (FAILED(current->QueryInterface(IID_IHTMLDocument4,
                                       reinterpret_cast<void**>(factory.GetAddressOf()))) ||
        !factory) {
        return E_NOINTERFACE;
    }
    // The url is rebuilt with the "text/html" type before the document is created from it.
    const std::wstring target = RebuildHtlfpUrl(url, L"text/html", true);
    ++m_pendingDocumentLoads;
    // The navigation NavigateFrame counted is a document load from here on.
    --m_pendingNavigations;

    ComPtr<IHTMLDocument2> document;
    Bstr address(target);
    hr = factory->createDocumentFromUrl(address.Get(), nullptr, document.GetAddressOf());
    if (FAILED(hr)) return hr;
    if (!document) return E_FAIL;

    // The sink is advised only when the host has one, but the entry is kept either way so that
    // CompleteCreatedDocument can find it.
    AdvisedDocument advised{document, companion, std::make_unique<SinkAdvice>()};
    if (IUnknown* sink = m_host.DocumentEventSink()) {
        advised.advice->Advise(document.Get(), DIID_HTMLDocumentEvents, sink);
    }
    m_advised.push_back(std::move(advised));
    // The slot now holds the new document, so GetFrames lists it and a later Navigate on it finds
    // it here.
    entry->documents[position] = document;
    *created = document;
    return hr;
}

// Finishes the first created document whose readyState is "complete". It removes the entry,
// unadvises it, hands the document to its companion, applies the snapshot's resource styles, then
// lowers the load count and resumes verification.
void FrameTree::CompleteCreatedDocument() {
    if (m_advised.empty()) return;
    size_t found = m_advised.size();
    for (size_t i = 0; i < m_advised.size(); ++i) {
        Bstr state;
        // A readyState that cannot be read, or is empty, ends the search at once, even when a
        // later document is complete.
        if (FAILED(m_advised[i].document->get_readyState(state.Out())) || state.Empty()) return;
        if (state.View() == L"complete") {
            found = i;
            break;
        }
    }
    if (found == m_advised.size()) return;
    // The entry is moved out before erase, so its references outlive its slot.
    AdvisedDocument entry = std::move(m_advised[found]);
    m_advised.erase(m_advised.begin() + static_cast<std::ptrdiff_t>(found));
    ReleaseAdvised(entry);
    ComPtr<IDocumentCompanion> companion;
    if (SUCCEEDED(entry.companion.As(&companion)) && companion) {
        companion->TakeDocument(entry.document.Get());
    }
    // A snapshot described in XML may carry the CSS of each of its resources.
    ApplyResourceStyles(entry.document.Get(), m_host.SnapshotState().resourceStyles);
    --m_pendingDocumentLoads;
    // Verification runs again only if no other navigation or load is still counted.
    ContinueFrameVerification();
}

// ---- Finding frames --------------------------------------------------------------------------

HRESULT FrameTree::FindFrameByKey(IHTMLDocument2* document, const std::wstring& keyRest,
                                  ComPtr<IHTMLDocument2>* out) {
    if (document == nullptr || out == nullptr) return E_INVALIDARG;
    if (keyRest.empty()) {
        *out = document;
        return S_OK;
    }
    // keyRest begins with a kind mark and an ordinal. For "-1.0" the mark is "-", the ordinal is 1
    // and the rest is ".0"; when there are no digits, wcstol gives 0.
    const std::wstring mark(1, keyRest[0]);
    size_t end = 1;
    while (end < keyRest.size() && std::iswdigit(keyRest[end])) ++end;
    LONG ordinal = static_cast<LONG>(std::wcstol(keyRest.substr(1, end - 1).c_str(), nullptr, 10));
    const std::wstring rest = keyRest.substr(end);

    FrameList frames;
    HRESULT hr = GetFrames(document, &frames);
    if (hr != S_OK || frames.empty()) return E_FAIL;
    for (const auto& frame : frames) {
        if (!frame) continue;
        FrameTarget target(frame.Get(), this);
        if (target.IsEmpty()) continue;
        std::wstring kind;
        if (FAILED(target.GetKindMark(&kind)) || kind != mark) continue;
        // Only frames with the same mark are counted, as in VerifyFrames' numbering; ordinal 1
        // skips the first match and takes the second.
        if (ordinal-- != 0) continue;
        ComPtr<IHTMLDocument2> frameDocument = DocumentOf(target);
        if (!frameDocument) return E_FAIL;
        return FindFrameByKey(frameDocument.Get(), rest, out);
    }
    return E_FAIL;
}

HRESULT FrameTree::FindFrameDocument(const std::wstring& key, ComPtr<IHTMLDocument2>* out) {
    ComPtr<IHTMLDocument2> top = TopDocument();
    if (!top) return E_FAIL;
    // The leading "0" stands for the top document itself and is dropped, so "0.1" is looked up as
    // ".1" from the top.
    return FindFrameByKey(top.Get(), key.empty() ? key : key.substr(1), out);
}

HRESULT FrameTree::FindHostingFrameElement(IHTMLDocument2* parent, IHTMLDocument2* target,
                                           ComPtr<IHTMLElement2>* out) {
    if (parent == nullptr || target == nullptr || out == nullptr) return E_INVALIDARG;
    // A document is not hosted by itself.
    if (IsSameObject(parent, target)) return E_FAIL;
    FrameList frames;
    HRESULT hr = GetFrames(parent, &frames);
    // S_FALSE (no frames) is passed up unchanged, and a frame that gives an empty target fails the
    // whole search.
    if (hr == S_FALSE) return hr;
    if (FAILED(hr) || frames.empty()) return E_FAIL;
    for (const auto& frame : frames) {
        FrameTarget frameTarget(frame.Get(), this);
        if (frameTarget.IsEmpty()) return E_FAIL;
        ComPtr<IHTMLDocument2> frameDocument = DocumentOf(frameTarget);
        if (!frameDocument) continue;
        if (IsSameObject(frameDocument.Get(), target)) {
            return frame.As(out);
        }
        // The search is depth first: each frame's subtree is searched before the next frame.
        if (FindHostingFrameElement(frameDocument.Get(), target, out) == S_OK) return S_OK;
    }
    return E_FAIL;
}

HRESULT FrameTree::GetHostingFrameElement(IHTMLDocument2* document, ComPtr<IHTMLElement2>* out) {
    if (document == nullptr || out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IHTMLDocument2> top = TopDocument();
    if (!top) return E_FAIL;
    // The top document has no hosting frame element, so the result is S_FALSE and *out stays null.
    if (IsSameObject(top.Get(), document)) return S_FALSE;
    return FindHostingFrameElement(top.Get(), document, out);
}

// ---- Readiness -------------------------------------------------------------------------------

HRESULT FrameTree::IsFrameTreeBusy(IUnknown* object, bool* busy) {
    if (busy == nullptr) return E_POINTER;
    FrameTarget target(object, this);
    // This method only ever sets *busy to true, so the caller must start it at false. An object
    // that gives no target counts as idle.
    if (target.IsEmpty()) return S_OK;
    LONG state = 0;
    target.GetReadyState(&state);
    // An interactive target also runs the readiness poll, which may report load complete or run
    // the document-complete pass.
    if (state == READYSTATE_INTERACTIVE) PollFrameReadiness(object);
    if (state != READYSTATE_COMPLETE) {
        *busy = true;
        return S_OK;
    }
    ComPtr<IHTMLDocument2> document = DocumentOf(target);
    FrameList frames;
    HRESULT hr = document ? GetFrames(document.Get(), &frames) : E_FAIL;
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr) || frames.empty()) return E_FAIL;
    for (const auto& frame : frames) {
        if (!frame) return E_FAIL;
        if (FAILED(IsFrameTreeBusy(frame.Get(), busy))) return E_FAIL;
        if (*busy) return S_OK;
    }
    return S_OK;
}

// Returns 1 while loading goes on and 0 after giving up and reporting load complete. When the URL
// and frame count are the same on two polls in a row, it returns the result of the
// document-complete pass.
HRESULT FrameTree::PollFrameReadiness(IUnknown* object) {
    FrameTarget target(object, this);
    if (target.IsEmpty()) return E_UNEXPECTED;
    ComPtr<IHTMLDocument2> document = DocumentOf(target);
    FrameList frames;
    HRESULT hr = document ? GetFrames(document.Get(), &frames) : E_FAIL;
    if (FAILED(hr) || (hr == S_OK && frames.empty())) return E_FAIL;
    // A document without frames gives 1.
    if (hr == S_FALSE) return 1;

    std::wstring url;
    target.GetURL(&url);
    for (const auto& frame : frames) {
        if (!frame) return E_FAIL;
        FrameTarget frameTarget(frame.Get(), this);
        LONG state = 0;
        if (!frameTarget.IsEmpty()) frameTarget.GetReadyState(&state);
        switch (state) {
            case READYSTATE_UNINITIALIZED:
                // Counts consecutive polls of the same URL that find an uninitialized frame. With
                // a threshold of 2, the first poll sets 0, the next ones 1 and 2, and the fourth
                // (3 > 2) gives up. A negative threshold is clamped to 0, so the second poll gives
                // up.
                if (url != m_lastUninitializedUrl) {
                    m_lastUninitializedUrl = url;
                    m_uninitializedPolls = 0;
                } else {
                    ++m_uninitializedPolls;
                }
                if (m_uninitializedPolls >
                    static_cast<ULONG>(std::max<LONG>(0, m_host.FrameUninitializedThreshold()))) {
                    m_host.ReportLoadComplete();
                    return 0;
                }
                break;
            case READYSTATE_LOADING:
            case READYSTATE_LOADED:
                return 1;
            case READYSTATE_INTERACTIVE:
                // An interactive child is polled in place of this object and its result returned;
                // frames after it are not looked at.
                return PollFrameReadiness(frame.Get());
            default:
                break;
        }
    }
    const LONG count = static_cast<LONG>(frames.size());
    // A new URL, or a changed frame count for the same URL, is recorded and gives 1; only an
    // unchanged pair goes on to the document-complete pass.
    if (url != m_lastPolledUrl) {
        m_lastPolledUrl = url;
        m_lastPolledFrameCount = count;
        return 1;
    }
    if (count != m_lastPolledFrameCount) {
        m_lastPolledFrameCount = count;
        return 1;
    }
    m_polledUrls.insert(url);
    ComPtr<IDispatch> dispatch;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.GetAddressOf()));
    // The pass is given the polled object's IDispatch and its document's URL.
    return m_host.RunDocumentComplete(dispatch.Get(), url);
}

}  // namespace snapvue
