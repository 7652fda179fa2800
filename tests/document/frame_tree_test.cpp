// The frame tree's pieces that need no browser: URL comparison, frame enumeration, the
// targets built from objects, the attempt rule and the completion rule.
#include <gtest/gtest.h>

#include "document/frame_tree.h"
#include "platform/base/utf8.h"
#include "protocol/htlfp_url.h"
#include "tests/document/document_fakes.h"

namespace {

using documenttest::FakeBrowser;
using documenttest::FakeHost;
using snapvue::ComPtr;
using snapvue::FrameList;
using snapvue::FrameTarget;
using snapvue::FrameTree;
using snapvue::MakeComObject;

// SameUrl treats two URLs as equal when they match exactly, or when only one of them has one extra
// trailing '/' or '\\'. Per the table, "a/" against "a\\" differs, and so does "a" against "a//".
// The comparison is case-sensitive. The empty string equals "/". Each pair is checked in both
// orders, so the rule must come out the same whichever argument carries the separator.
TEST(SameUrl, EqualButForOneTrailingSeparator) {
    // One row: the two URLs and whether SameUrl must call them equal.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"htlfp:k*/s/a.htm*http*site/a", L"htlfp:k*/s/a.htm*http*site/a", true},
        {L"http://site/a", L"http://site/a/", true},
        {L"http://site/a\\", L"http://site/a", true},
        {L"http://site/a/", L"http://site/a\\", false},
        {L"http://site/a", L"http://site/a//", false},
        {L"http://site/a", L"http://site/ab", false},
        {L"http://site/A", L"http://site/a", false},
        {L"", L"", true},
        {L"", L"/", true},
    };
    for (const Case& c : cases) {
        // gtest traces take narrow text, so both URLs are joined with " | " and converted to UTF-8
        // to label any failing row.
        SCOPED_TRACE(snapvue::WideToUtf8(std::wstring(c.a) + L" | " + c.b));
        EXPECT_EQ(snapvue::SameUrl(c.a, c.b), c.same);
        EXPECT_EQ(snapvue::SameUrl(c.b, c.a), c.same);
    }
}

// A FrameTarget accepts a browser, that browser's document or a frame element found by GetFrames.
// Any other element, here a paragraph, gives an empty target whose calls fail with E_FAIL.
TEST(FrameTargets, BuiltFromBrowsersDocumentsAndFrameElementsOnly) {
    FakeHost host;
    FrameTree tree(host);
    auto browser = MakeComObject<FakeBrowser>("<body><iframe src=a></iframe><p id=p>");
    FrameTarget fromBrowser(browser.Get(), &tree);
    std::wstring mark;
    ASSERT_FALSE(fromBrowser.IsEmpty());
    // The kind mark is "." for a target built from a browser and "-" for one built from a
    // document; these are the marks that appear inside frame keys such as "0-0".
    EXPECT_EQ(fromBrowser.GetKindMark(&mark), S_OK);
    EXPECT_EQ(mark, L".");
    LONG state = 0;
    EXPECT_EQ(fromBrowser.GetReadyState(&state), S_OK);
    // Both kinds report 4, the value of READYSTATE_COMPLETE, once the fake has loaded its markup.
    EXPECT_EQ(state, 4);
    std::wstring url;
    EXPECT_EQ(fromBrowser.GetURL(&url), S_OK);
    EXPECT_EQ(url, L"htlfp:k*/s/page.htm*http*site/page.html");

    FrameTarget fromDocument(browser->Document(), &tree);
    ASSERT_FALSE(fromDocument.IsEmpty());
    EXPECT_EQ(fromDocument.GetKindMark(&mark), S_OK);
    EXPECT_EQ(mark, L"-");
    EXPECT_EQ(fromDocument.GetReadyState(&state), S_OK);
    EXPECT_EQ(state, 4);

    FrameList frames;
    ASSERT_EQ(tree.GetFrames(browser->Document(), &frames), S_OK);
    ASSERT_EQ(frames.size(), 1u);
    // The single entry GetFrames lists for the one IFRAME is still accepted as a frame target,
    // although it has no browser of its own.
    FrameTarget fromElement(frames[0].Get(), &tree);  // an IFRAME that is no browser
    EXPECT_FALSE(fromElement.IsEmpty());

    ComPtr<IHTMLElementCollection> all;
    browser->Document()->get_all(all.GetAddressOf());
    ComPtr<IDispatch> paragraph;
    // document.all's item with the id "p" fetches the paragraph as a plain IDispatch, an object
    // that is neither browser, document nor frame element.
    all->item(snapvue::Variant(L"p"), snapvue::Variant(), paragraph.GetAddressOf());
    FrameTarget fromParagraph(paragraph.Get(), &tree);
    EXPECT_TRUE(fromParagraph.IsEmpty());
    EXPECT_EQ(fromParagraph.Navigate(L"x:"), E_FAIL);
    EXPECT_EQ(fromParagraph.GetKindMark(&mark), E_FAIL);
    // Not a frame: nothing is counted.
    EXPECT_EQ(tree.NavigateFrame(paragraph.Get(), L"x:"), E_UNEXPECTED);
    EXPECT_EQ(tree.PendingNavigations(), 0);

    // Blank URLs on both kinds.
    for (const wchar_t* blank : {L"", L"  \t", static_cast<const wchar_t*>(nullptr)}) {
        // Empty, whitespace-only and null URLs are all rejected as E_INVALIDARG on both kinds, so
        // blanks are checked after trimming and before any navigation starts.
        EXPECT_EQ(fromBrowser.Navigate(blank), E_INVALIDARG);
        EXPECT_EQ(fromDocument.Navigate(blank), E_INVALIDARG);
    }
    // Null out-parameters give E_POINTER rather than a crash.
    EXPECT_EQ(fromBrowser.GetKindMark(nullptr), E_POINTER);
    EXPECT_EQ(fromDocument.GetDocument(nullptr), E_POINTER);
}

// Navigating a browser target counts one pending navigation. The page's window then records
// exactly one request, of kind Replace, carrying the URL unchanged.
TEST(FrameTargets, ABrowserTargetNavigatesByReplacingTheLocation) {
    FakeHost host;
    FrameTree tree(host);
    auto browser = MakeComObject<FakeBrowser>("<body>");
    ASSERT_EQ(tree.NavigateFrame(browser.Get(), L"htlfp:k*/s/b.htm*http*site/b.html"), S_OK);
    EXPECT_EQ(tree.PendingNavigations(), 1);
    // FromInterface reaches the engine's own document behind the COM interface; its window keeps
    // every navigation request it was given, which the test reads back.
    auto* document = snapvue::html::Document::FromInterface(browser->Document());
    const auto& requests = document->Window().NavigationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, snapvue::html::NavigationRequest::Kind::Replace);
    EXPECT_EQ(requests[0].url, L"htlfp:k*/s/b.htm*http*site/b.html");
}

// GetFrames lists FRAME and IFRAME elements, then any documents registered under the page's root
// element. It returns S_FALSE with an empty list when there are none and E_FAIL for a null
// document.
TEST(FrameEnumeration, FramesIframesAndRegisteredDocuments) {
    FakeHost host;
    FrameTree tree(host);
    FrameList frames;
    auto plain = MakeComObject<FakeBrowser>("<body><p>no frames</p>");
    EXPECT_EQ(tree.GetFrames(plain->Document(), &frames), S_FALSE);
    EXPECT_TRUE(frames.empty());
    // With no frames there is nothing to verify under key "0", and VerifyFrames reports S_OK.
    EXPECT_EQ(tree.VerifyFrames(plain->Document(), L"0"), S_OK);
    EXPECT_EQ(tree.GetFrames(nullptr, &frames), E_FAIL);

    auto frameset = MakeComObject<FakeBrowser>(
        "<frameset cols='*,*'><frame name=a src=a.htm><frame name=b src=b.htm></frameset>");
    ASSERT_EQ(tree.GetFrames(frameset->Document(), &frames), S_OK);
    EXPECT_EQ(frames.size(), 2u);
    ComPtr<IHTMLElementCollection> elements;
    // GetFrameElements returns the frame elements themselves as a collection; its length matches
    // the two entries GetFrames gave.
    ASSERT_EQ(tree.GetFrameElements(frameset->Document(), &elements), S_OK);
    LONG length = 0;
    elements->get_length(&length);
    EXPECT_EQ(length, 2);

    // IFRAMEs, then the documents registered under the root element.
    auto iframes = MakeComObject<FakeBrowser>("<body><iframe></iframe><iframe></iframe>");
    ComPtr<IHTMLDocument3> document3;
    // IHTMLDocument3 gives the documentElement, the root element under which a created document is
    // registered.
    iframes->Document()->QueryInterface(IID_IHTMLDocument3,
                                        reinterpret_cast<void**>(document3.GetAddressOf()));
    ComPtr<IHTMLElement> root;
    document3->get_documentElement(root.GetAddressOf());
    ComPtr<IHTMLDocument2> registered;
    snapvue::html::CreateHtmlDocument("<p>made</p>", L"x:made", registered.GetAddressOf());
    ASSERT_EQ(tree.RegisterDocument(root.Get(), registered.Get()), S_OK);
    ASSERT_EQ(tree.GetFrames(iframes->Document(), &frames), S_OK);
    ASSERT_EQ(frames.size(), 3u);
    // The registered document comes after both IFRAMEs, at index 2, so frame indices of IFRAMEs do
    // not shift when documents are registered.
    EXPECT_TRUE(snapvue::IsSameObject(frames[2].Get(), registered.Get()));
    // Reset forgets every registration; only the two IFRAMEs are listed afterwards.
    tree.Reset();
    ASSERT_EQ(tree.GetFrames(iframes->Document(), &frames), S_OK);
    EXPECT_EQ(frames.size(), 2u);
}

TEST(FrameVerification, AFrameThatNeverShowsItsFileStopsAfterTheTolerance) {
    FakeHost host;
    FrameTree tree(host);
    // Frame elements without browsers are reached as documents (mark "-"): the first one's key
    // is 0-0 and it shows the page's own URL, never the expected one.
    auto browser = MakeComObject<FakeBrowser>("<body><iframe src=a.htm></iframe>");
    // expectedFrameUrls maps a frame key to the URL that frame should show. host.top gives
    // ContinueFrameVerification the top browser to walk from.
    host.state.expectedFrameUrls[L"0-0"] = L"htlfp:k*/s/a.htm*http*site/a.html";
    host.top = browser;

    // Each round: the walk starts a navigation, the browser takes it up (BeforeNavigate2) and
    // the frame completes showing the wrong page again.
    EXPECT_EQ(tree.ContinueFrameVerification(), 1);
    EXPECT_EQ(tree.LastReplacedFrameKey(), L"0-0");
    EXPECT_EQ(tree.ReplaceAttempts(), 1u);
    EXPECT_EQ(tree.PendingNavigations(), 1);
    // Lowering the count plays the part of the browser taking up the navigation; while it stays
    // raised, a round would wait instead of checking.
    tree.LowerPendingNavigations();
    EXPECT_EQ(tree.ContinueFrameVerification(), 1);
    EXPECT_EQ(tree.ReplaceAttempts(), 2u);
    tree.LowerPendingNavigations();
    // No completion is reported while the frame still has attempts left.
    EXPECT_EQ(host.completeReports, 0);
    // The third attempt in a row is refused without navigating, and the load is complete.
    EXPECT_EQ(tree.ContinueFrameVerification(), E_FAIL);
    EXPECT_EQ(tree.PendingNavigations(), 0);
    EXPECT_EQ(host.completeReports, 1);
}

// File names with percent escapes, a space or a '#' must still match themselves. The shown URL and
// the expected one come from the same BuildHtlfpUrl call, so the comparison must not decode or
// re-escape either side.
TEST(FrameVerification, AFrameShowingItsFileIsLeftAloneWhateverItsName) {
    for (const wchar_t* file : {L"/s/right.htm", L"/s/right%41.htm", L"/s/right%2541.htm",
                                L"/s/a b.htm", L"/s/a#b.htm"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(file));
        FakeHost host;
        FrameTree tree(host);
        const std::wstring url =
            snapvue::BuildHtlfpUrl(L"Kestrin1", file, L"http://site/r.html", L"");
        // The frame (an IFRAME reached as a document, key 0-0) shows exactly that URL.
        auto browser = MakeComObject<FakeBrowser>("<body><iframe></iframe>", url.c_str());
        host.state.expectedFrameUrls[L"0-0"] = url;
        // Verification of a matching frame returns S_OK and starts no navigation.
        EXPECT_EQ(tree.VerifyFrames(browser->Document(), L"0"), S_OK);
        EXPECT_EQ(tree.PendingNavigations(), 0);
        // Another saved file is another file.
        host.state.expectedFrameUrls[L"0-0"] =
            snapvue::BuildHtlfpUrl(L"Kestrin1", L"/s/other.htm", L"http://site/r.html", L"");
        // Changing only the saved file name makes the same frame a mismatch, and VerifyFrames
        // returns 1 for the replacement it starts.
        EXPECT_EQ(tree.VerifyFrames(browser->Document(), L"0"), 1);
    }
}

// A pending document load holds verification back. S_OK is 0 too, so the return values alone
// cannot tell the wait from the finish; completeReports, 0 then 1, does.
TEST(FrameVerification, WaitsWhileAnythingIsPendingAndSkipsUnknownKeys) {
    FakeHost host;
    FrameTree tree(host);
    auto browser = MakeComObject<FakeBrowser>("<body><iframe></iframe>");
    host.top = browser;
    tree.AddPendingDocumentLoad();
    EXPECT_EQ(tree.ContinueFrameVerification(), 0);
    EXPECT_EQ(host.completeReports, 0);
    tree.FinishPendingDocumentLoad();
    // No expected URL for 0-0: the level is done.
    EXPECT_EQ(tree.ContinueFrameVerification(), S_OK);
    EXPECT_EQ(host.completeReports, 1);
}

// A root element that offers (or not) a companion for documents created in place of its
// registered ones.
class CompanionSource final : public snapvue::ComBase<IDocumentCompanionSource> {
public:
    // The result is fixed at construction and returned by every CreateCompanion call, letting one
    // class act as either a refusing or an offering source.
    explicit CompanionSource(HRESULT result) : m_result(result) {}
    // This object exposes no type information; none of the IDispatch methods are implemented, and
    // the tests use only CreateCompanion.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    // The out-pointer is cleared first, so a failing call never leaves a stale value. On success
    // the source hands out itself as the companion through QueryInterface, which adds the
    // reference the caller then owns.
    HRESULT STDMETHODCALLTYPE CreateCompanion(IUnknown** companion) override {
        *companion = nullptr;
        if (SUCCEEDED(m_result)) QueryInterface(IID_IUnknown, reinterpret_cast<void**>(companion));
        return m_result;
    }

private:
    // HRESULT returned by CreateCompanion.
    HRESULT m_result;
};

// Navigating a document target depends on how the document is registered. If it is not registered,
// the result is E_FAIL. If its key refuses a companion, that key's error is passed on. If the key
// offers no companion interface at all, the result is E_NOINTERFACE.
TEST(RegisteredDocuments, ADocumentTargetNavigatesOnlyRegisteredDocumentsWithACompanion) {
    FakeHost host;
    FrameTree tree(host);
    ComPtr<IHTMLDocument2> registered;
    snapvue::html::CreateHtmlDocument("<p>made</p>", L"x:made", registered.GetAddressOf());
    FrameTarget target(registered.Get(), &tree);
    const wchar_t* url = L"htlfp:k*/s/a.htm*http*site/a.html";
    // The target is built before any registration and reused below, so the registration is looked
    // up at each Navigate call, not when the target is made.
    EXPECT_EQ(target.Navigate(url), E_FAIL);  // not registered

    auto refusing = MakeComObject<CompanionSource>(E_ACCESSDENIED);
    ASSERT_EQ(tree.RegisterDocument(refusing.Get(), registered.Get()), S_OK);
    EXPECT_EQ(target.Navigate(url), E_ACCESSDENIED);
    // Reset clears the registration so each case registers the same document afresh under a
    // different key.
    tree.Reset();

    auto plainKey = MakeComObject<FakeBrowser>("<p>");
    ASSERT_EQ(tree.RegisterDocument(plainKey.Get(), registered.Get()), S_OK);
    // A FakeBrowser offers no companion source, so the lookup fails with E_NOINTERFACE.
    EXPECT_EQ(target.Navigate(url), E_NOINTERFACE);
    tree.Reset();

    // With a companion the document is created from the URL: the navigation counted by
    // NavigateFrame becomes a pending document load. Without a browser in the process the
    // engine cannot load URLs, and its answer is passed on.
    auto source = MakeComObject<CompanionSource>(S_OK);
    ASSERT_EQ(tree.RegisterDocument(source.Get(), registered.Get()), S_OK);
    // The engine's E_NOTIMPL is returned unchanged. The navigation counted by NavigateFrame has
    // already been moved over to PendingDocumentLoads.
    EXPECT_EQ(tree.NavigateFrame(registered.Get(), url), E_NOTIMPL);
    EXPECT_EQ(tree.PendingNavigations(), 0);
    EXPECT_EQ(tree.PendingDocumentLoads(), 1);
    // No created document has been advised, since the engine never produced one.
    EXPECT_EQ(tree.AdvisedDocumentCount(), 0u);
    tree.Reset();
    EXPECT_EQ(tree.AdvisedDocumentCount(), 0u);
    tree.CompleteCreatedDocument();  // nothing advised: nothing happens
    EXPECT_EQ(tree.PendingDocumentLoads(), 0);
}

// Keys start at "0" for the top document. "0.0" would name the first browser frame, and "0-0" the
// first frame reached as a document. A key past the last frame, or of a kind the page lacks, gives
// E_FAIL.
TEST(FrameFinding, ByKeyAndHostingElement) {
    FakeHost host;
    FrameTree tree(host);
    auto browser = MakeComObject<FakeBrowser>("<body><iframe></iframe>");
    host.top = browser;
    ComPtr<IHTMLDocument2> found;
    ASSERT_EQ(tree.FindFrameDocument(L"0", &found), S_OK);
    EXPECT_TRUE(snapvue::IsSameObject(found.Get(), browser->Document()));
    EXPECT_EQ(tree.FindFrameDocument(L"0.0", &found), E_FAIL);  // no browser frames here
    ASSERT_EQ(tree.FindFrameDocument(L"0-0", &found), S_OK);    // the IFRAME's owner
    EXPECT_EQ(tree.FindFrameDocument(L"0-1", &found), E_FAIL);
    // FindFrameByKey needs a starting document; a null one gives E_INVALIDARG.
    EXPECT_EQ(tree.FindFrameByKey(nullptr, L".0", &found), E_INVALIDARG);
    ComPtr<IHTMLElement2> element;
    // The top document has no hosting frame element: S_FALSE, and the out-pointer is left null.
    EXPECT_EQ(tree.GetHostingFrameElement(browser->Document(), &element), S_FALSE);
    EXPECT_FALSE(element);
}

}  // namespace
