// FrameTree: the viewer's frame state and the walks over a page's frames. It enumerates the
// frames of a document, names each frame by its FrameKey ("0" for the top document, then the
// parent's key, the kind mark and the ordinal among siblings of the same mark), compares every
// frame with the saved file it must show and re-navigates the first one that is wrong, finds
// frames by key and hosting elements by document, and answers whether the frame tree is busy.
// Owned by the viewer; everything runs on the viewer's thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "document/frame_target.h"
#include "platform/com/sink_advice.h"

// What a registered document's root element offers for creating documents in its place: a
// companion object that takes each created document once it is complete.
struct IDocumentCompanionSource : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE CreateCompanion(IUnknown** companion) = 0;
};
SNAPVUE_INTERFACE_ID(IDocumentCompanionSource, IDispatch,
                     {0x3050F659, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}})

struct IDocumentCompanion : IUnknown {
    // The document created from a URL, now complete.
    virtual HRESULT STDMETHODCALLTYPE TakeDocument(IHTMLDocument2* document) = 0;
};
SNAPVUE_INTERFACE_ID(IDocumentCompanion, IUnknown,
                     {0x6A0D2C11, 0x5B7E, 0x4F30, {0x8C, 0x21, 0x44, 0x0E, 0x9A, 0x13, 0x57, 0x01}})

namespace snapvue {

using FrameList = std::vector<ComPtr<IDispatch>>;

// True when a and b are equal but for one trailing "/" or "\" on one side (case matters).
bool SameUrl(std::wstring_view a, std::wstring_view b);

class FrameTree {
public:
    explicit FrameTree(DocumentHost& host) : m_host(host) {}
    ~FrameTree();
    FrameTree(const FrameTree&) = delete;
    FrameTree& operator=(const FrameTree&) = delete;

    // A new load: counters to 0, replacement state cleared, registered and advised documents
    // released (the sink leaves each advised document), poll state forgotten.
    void Reset();

    // The FRAME elements of document, or its IFRAME elements when it has no FRAME element.
    // E_POINTER for a null document or out; E_FAIL when the collections cannot be had.
    HRESULT GetFrameElements(IHTMLDocument2* document, ComPtr<IHTMLElementCollection>* out);
    // The document's frames: its FRAME elements; without them its IFRAME elements followed by
    // the documents registered under its root element. S_FALSE (empty list) when there are
    // none; E_FAIL for a missing argument or a collection that cannot be read.
    HRESULT GetFrames(IHTMLDocument2* document, FrameList* frames);
    // S_OK when every frame below document (whose key is parentKey) shows its expected file or
    // has no expected file; 1 when a frame navigation was started; E_FAIL when a frame keeps
    // showing the wrong file beyond the tolerance; other failures as they come.
    HRESULT VerifyFrames(IHTMLDocument2* document, const std::wstring& parentKey);
    // E_UNEXPECTED when object gives no FrameTarget (counters unchanged); otherwise counts a
    // pending navigation and returns the target's Navigate result.
    HRESULT NavigateFrame(IUnknown* object, const wchar_t* url);
    // 0 while documents or navigations are pending; 1 while a frame is being fixed; otherwise
    // reports the load complete and returns VerifyFrames' result.
    HRESULT ContinueFrameVerification();
    // Called when an advised created document changes state: the first complete one is handed
    // to its companion and the frame verification goes on.
    void CompleteCreatedDocument();
    // The document named by keyRest (a FrameKey without its leading "0") below document.
    // E_INVALIDARG for a missing argument; E_FAIL when there is no such frame.
    HRESULT FindFrameByKey(IHTMLDocument2* document, const std::wstring& keyRest,
                           ComPtr<IHTMLDocument2>* out);
    // FindFrameByKey from the hosted browser's top document. E_FAIL without one.
    HRESULT FindFrameDocument(const std::wstring& key, ComPtr<IHTMLDocument2>* out);
    // The FRAME or IFRAME element (at any depth below parent) whose document is target.
    HRESULT FindHostingFrameElement(IHTMLDocument2* parent, IHTMLDocument2* target,
                                    ComPtr<IHTMLElement2>* out);
    // S_FALSE with no element for the top document; else FindHostingFrameElement from the top.
    HRESULT GetHostingFrameElement(IHTMLDocument2* document, ComPtr<IHTMLElement2>* out);
    // Sets *busy when object or a frame below it is not complete. E_POINTER for null busy.
    HRESULT IsFrameTreeBusy(IUnknown* object, bool* busy);
    // 1 while loading goes on; 0 when an uninitialized frame was given up (load reported
    // complete); otherwise the document-complete pass run for object in place of its event.
    HRESULT PollFrameReadiness(IUnknown* object);

    // Creates a document from url in place of current among the registered documents (the
    // navigation of a DocumentFrameTarget). *created receives the new document.
    HRESULT ReplaceRegisteredDocument(IHTMLDocument2* current, const wchar_t* url,
                                      ComPtr<IHTMLDocument2>* created);
    // Registers document under the root element root (identity of its IUnknown). E_POINTER.
    HRESULT RegisterDocument(IUnknown* root, IHTMLDocument2* document);

    // Live counters and state.
    LONG PendingNavigations() const { return m_pendingNavigations; }
    LONG PendingDocumentLoads() const { return m_pendingDocumentLoads; }
    void AddPendingDocumentLoad() { ++m_pendingDocumentLoads; }
    void FinishPendingDocumentLoad() { --m_pendingDocumentLoads; }
    void LowerPendingNavigations() {
        if (m_pendingNavigations > 0) --m_pendingNavigations;
    }
    const std::wstring& LastReplacedFrameKey() const { return m_lastReplacedFrameKey; }
    ULONG ReplaceAttempts() const { return m_replaceAttempts; }
    std::set<std::wstring>& PolledUrls() { return m_polledUrls; }
    size_t AdvisedDocumentCount() const { return m_advised.size(); }

private:
    struct RegisteredEntry {
        ComPtr<IUnknown> key;
        std::vector<ComPtr<IHTMLDocument2>> documents;
    };
    struct AdvisedDocument {
        ComPtr<IHTMLDocument2> document;
        ComPtr<IUnknown> companion;
        std::unique_ptr<SinkAdvice> advice;
    };

    // The attempt rule: false when the frame of key has been re-navigated too often.
    bool CountAttempt(const std::wstring& key);
    HRESULT NavigateToExpected(IUnknown* object, const std::wstring& key, const std::wstring& url);
    std::wstring ExpectedUrl(const std::wstring& key, bool* found);
    ComPtr<IHTMLDocument2> TopDocument();
    void ReleaseAdvised(AdvisedDocument& advised);

    DocumentHost& m_host;
    LONG m_pendingNavigations = 0;
    LONG m_pendingDocumentLoads = 0;
    std::wstring m_lastReplacedFrameKey;
    ULONG m_replaceAttempts = static_cast<ULONG>(-1);
    std::map<IUnknown*, RegisteredEntry> m_registered;
    std::vector<AdvisedDocument> m_advised;
    std::set<std::wstring> m_polledUrls;
    std::wstring m_lastUninitializedUrl;
    ULONG m_uninitializedPolls = 0;
    std::wstring m_lastPolledUrl;
    LONG m_lastPolledFrameCount = 0;
};

}  // namespace snapvue
