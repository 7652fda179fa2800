// What reaches the container when the user points at a loaded snapshot: one sink per shown
// document, the property bag of clicks inside and outside frames, right clicks on release,
// clicks on the marks, and the mouse hook.
#include <gtest/gtest.h>

#include <algorithm>

#include "highlight/highlight_geometry.h"
#include "platform/browser/web_browser.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/element.h"
#include "platform/mshtml/events.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/mouse_hook.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using Rows = std::vector<std::string>;

// The description LoadFromInf reads: section Frames lists the frameset page and its two leaf
// pages, and section Plain lists only a.htm. Loading Plain after Frames therefore swaps a
// three-document page for a single document.
const char kDescription[] = R"(
[Frames]
Total=3
FileName1=index.htm
URL1=http://site.example/index.html
FileName2=a.htm
URL2=http://site.example/a.html
FileName3=b.htm
URL3=http://site.example/b.html

[Plain]
Total=1
FileName1=a.htm
URL1=http://site.example/a.html
)";

// html, head, body, p, span: the SPAN is source index 4, at (20, 30) of its document.
std::string Leaf(const char* id) {
    // The id is both the paragraph text and the span's id, so DocumentWith can find each leaf by
    // it. The span's absolute box covers x 20..120 and y 30..50, so the tests' point (60, 42)
    // lands on it in the plain page and also in the 300-pixel first column named main.
    return std::string("<html><body><p>") + id + "</p><span id=" + id +
           " style='position:absolute; left:20px; top:30px; width:100px; height:20px'>x</span>"
           "</body></html>";
}

// The snapshot files are written fresh into a temporary directory for each test. The viewer is
// sited on the first Load only.
class UserEventsTest : public viewertest::ViewerTest {
protected:
    void SetUp() override {
        viewertest::ViewerTest::SetUp();
        m_dir.WriteFile("snapshot.inf", kDescription);
        m_dir.WriteFile("index.htm",
                        "<html><frameset cols='300,*'><frame name=main src='a.html'>"
                        "<frame name=side src='b.html'></frameset></html>");
        m_dir.WriteFile("a.htm", Leaf("a"));
        m_dir.WriteFile("b.htm", Leaf("b"));
    }

    // Sites and in-place activates the viewer on the first call only, so a second Load reuses the
    // same site and the same advised events sink.
    void Load(const wchar_t* section) {
        if (!m_site) {
            Site();
            // The 800 by 600 place is wide enough for the frameset's 300-pixel column and the
            // second column beside it.
            const RECT place{0, 0, 800, 600};
            ASSERT_EQ(m_viewer->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, nullptr,
                                       &place),
                      S_OK);
        }
        // The count is taken before loading and the wait is for exactly one more completion.
        // Otherwise a second Load in the same test would be satisfied at once by the first load's
        // OnLoadComplete.
        const size_t loads = m_events->loadCompletes.size();
        Bstr name(section), file(L"snapshot.inf"), path(snapvue::Utf8ToWide(m_dir.Path().string()));
        ASSERT_EQ(m_viewer->LoadFromInf(name.Get(), file.Get(), path.Get()), S_OK);
        ASSERT_TRUE(WaitForLoadCompletes(loads + 1));
        // Settle waits for the watchdog to go idle and for the queued messages to run, so nothing
        // from the load arrives after the clear below.
        ASSERT_TRUE(Settle());
        // Drops any mouse events raised while loading, so each test counts only the events its own
        // mouse messages cause.
        m_events->clicks.clear();
    }

    // Goes through IWebBrowser2 to reach the platform WebBrowser object, whose MouseAction
    // delivers the simulated user messages.
    snapvue::WebBrowser* Browser() {
        ComPtr<IWebBrowser2> browser;
        m_viewer->Browser()->QueryInterface(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(browser.GetAddressOf()));
        return snapvue::WebBrowser::FromInterface(browser.Get());
    }

    // A user's mouse message at a client point of the browser control; false when a hook
    // swallowed it.
    bool Mouse(UINT message, POINT point) { return Browser()->MouseAction(message, point) != 0; }

    // The bag's AbsX and AbsY rows are screen coordinates, so expected values are derived the same
    // way. The handle comes back as a LONG and is widened through intptr_t before the cast to
    // HWND.
    POINT Screen(POINT client) {
        LONG hwnd = 0;
        EXPECT_EQ(m_viewer->GetBrowserHWND(&hwnd), S_OK);
        ClientToScreen(reinterpret_cast<HWND>(static_cast<intptr_t>(hwnd)), &client);
        return client;
    }

    // The container's events of one kind, as rows.
    std::vector<Rows> Events(const char* name) {
        // Every recorded event, of any name, is also checked to report SSVUnknownObj as its object
        // type.
        std::vector<Rows> result;
        for (const auto& click : m_events->clicks) {
            EXPECT_EQ(click.type, SSVUnknownObj);
            if (click.event == name) result.push_back(click.rows);
        }
        return result;
    }

    // The shown document whose body holds an element with this id.
    snapvue::html::Document* DocumentWith(const wchar_t* id) {
        // Walks the viewer's sink list rather than the browser, so only documents that have a sink
        // can be found. Item index 0 asks for the first element with that id. Null comes back when
        // no sinked document holds it.
        for (const auto& frame : m_viewer->Sinks().Frames()) {
            ComPtr<IHTMLElementCollection> all;
            frame.document->get_all(all.GetAddressOf());
            ComPtr<IDispatch> found;
            if (all &&
                SUCCEEDED(all->item(snapvue::Variant(id), snapvue::Variant(LONG{0}),
                                    found.GetAddressOf())) &&
                found)
                return snapvue::html::Document::FromInterface(frame.document.Get());
        }
        return nullptr;
    }

    // Holds snapshot.inf and the three pages; its path is the folder Load hands to LoadFromInf.
    snapvue::test::TempDir m_dir;
};

// Formats a row the way BagRows renders one: Row("AbsX", 150) gives "AbsX=150".
std::string Row(const char* name, LONG value) {
    return std::string(name) + "=" + std::to_string(value);
}

TEST_F(UserEventsTest, EveryShownDocumentHasOneSinkAndANewPageReplacesThem) {
    Load(L"Frames");
    // The frameset and its two frames.
    std::vector<snapvue::LoadedFrame> frames = m_viewer->Sinks().Frames();
    ASSERT_EQ(frames.size(), 3u);
    // LoadedFrames lists the shown documents independently of the sinks. Each one must match
    // exactly one sink by COM identity, so no document is missed or sinked twice.
    std::vector<snapvue::LoadedFrame> shown = snapvue::LoadedFrames(Browser());
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& document : shown) {
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                                [&](const snapvue::LoadedFrame& frame) {
                                    return snapvue::IsSameObject(frame.document.Get(),
                                                                 document.document.Get());
                                }),
                  1);
    }
    Load(L"Plain");
    frames = m_viewer->Sinks().Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(DocumentWith(L"a"), nullptr);
    // The new page left no browser waiting for a sink.
    EXPECT_EQ(m_viewer->Sinks().PendingCount(), 0u);

    // An unload notification takes the window's sink off the list, once.
    ComPtr<IDispatch> window(frames[0].window.Get());
    EXPECT_EQ(m_viewer->NotifyHtmlEvent(SSVHtmlEventsUnload, window.Get(), nullptr), S_OK);
    // The second unload of the same window finds no sink and fails, so a sink is removed at most
    // once.
    EXPECT_EQ(m_viewer->NotifyHtmlEvent(SSVHtmlEventsUnload, window.Get(), nullptr), E_FAIL);
    EXPECT_EQ(m_viewer->Sinks().Count(), 0u);

    // Dropping the site with the list already empty still leaves it empty.
    m_viewer->SetClientSite(nullptr);
    EXPECT_EQ(m_viewer->Sinks().Count(), 0u);
}

// The FRAME elements' browsers of the top document, in order.
std::vector<ComPtr<IWebBrowser2>> FrameBrowsers(IWebBrowser2* top) {
    // Each step runs only if the previous one produced a pointer, so a missing document or
    // collection yields an empty result. A FRAME item without IWebBrowser2 is still pushed as
    // null, keeping each index aligned with frame order.
    std::vector<ComPtr<IWebBrowser2>> result;
    ComPtr<IDispatch> shown;
    top->get_Document(shown.GetAddressOf());
    ComPtr<IHTMLDocument2> document;
    if (shown) shown.As(&document);
    ComPtr<IHTMLElementCollection> all;
    if (document) document->get_all(all.GetAddressOf());
    ComPtr<IDispatch> tagged;
    if (all) all->tags(snapvue::Variant(L"FRAME"), tagged.GetAddressOf());
    ComPtr<IHTMLElementCollection> frames;
    if (tagged) tagged.As(&frames);
    LONG count = 0;
    if (frames) frames->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        frames->item(snapvue::Variant(i), snapvue::Variant(), item.GetAddressOf());
        ComPtr<IWebBrowser2> browser;
        if (item) item.As(&browser);
        result.push_back(browser);
    }
    return result;
}

TEST_F(UserEventsTest, AFrameAttachedAgainGetsANewSinkAndTheOthersStay) {
    Load(L"Frames");
    ComPtr<IWebBrowser2> top;
    m_viewer->Browser()->QueryInterface(IID_IWebBrowser2,
                                        reinterpret_cast<void**>(top.GetAddressOf()));
    std::vector<ComPtr<IWebBrowser2>> frames = FrameBrowsers(top.Get());
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<snapvue::LoadedFrame> before = m_viewer->Sinks().Frames();
    ASSERT_EQ(before.size(), 3u);

    // The first frame's navigation reported again: its sink is made anew, its sibling's and the
    // frameset's stay.
    snapvue::Variant url(L"htlfp:any");
    // The first frame's browser reports its navigation again, as if it had been attached anew.
    ASSERT_EQ(m_viewer->NavigateComplete2(frames[0].Get(), &url), S_OK);
    const std::vector<snapvue::LoadedFrame> after = m_viewer->Sinks().Frames();
    ASSERT_EQ(after.size(), 3u);
    ComPtr<IDispatch> firstShown;
    frames[0]->get_Document(firstShown.GetAddressOf());
    // The remade sink goes to the end of the list, and it is bound to the document the frame now
    // shows.
    EXPECT_TRUE(snapvue::IsSameObject(after.back().document.Get(), firstShown.Get()));
    // Counts matching pairs among the three-by-three before and after sinks. Three matches with
    // three sinks on each side means each old document is still covered exactly once.
    size_t kept = 0;
    for (const auto& old : before) {
        for (const auto& now : after)
            kept += snapvue::IsSameObject(old.document.Get(), now.document.Get());
    }
    EXPECT_EQ(kept, 3u) << "every shown document keeps one sink";

    // A browser that is not part of the shown page waits; the next navigation forgets it.
    ComPtr<IWebBrowser2> stranger;
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                               reinterpret_cast<void**>(stranger.GetAddressOf())),
              S_OK);
    // A fresh browser outside the page is parked as pending rather than given a sink, so the sink
    // count stays at three.
    ASSERT_EQ(m_viewer->NavigateComplete2(stranger.Get(), &url), S_OK);
    EXPECT_EQ(m_viewer->Sinks().PendingCount(), 1u);
    EXPECT_EQ(m_viewer->Sinks().Count(), 3u);
    // The next load forgets the pending browser and leaves one sink for the plain page.
    Load(L"Plain");
    EXPECT_EQ(m_viewer->Sinks().PendingCount(), 0u);
    EXPECT_EQ(m_viewer->Sinks().Count(), 1u);
}

TEST_F(UserEventsTest, ALeftClickDescribesItsElementWithFourRowsOrSixInsideAFrame) {
    // Each case uses the same client point on span a; only the section loaded and the bag's
    // expected row count differ.
    struct Case {
        const wchar_t* section;
        POINT point;  // on span a
        bool framed;
    } cases[] = {
        {L"Plain", {60, 42}, false},
        {L"Frames", {60, 42}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.section));
        Load(c.section);
        // True means no hook swallowed the message, so it reached the page.
        ASSERT_TRUE(Mouse(WM_LBUTTONDOWN, c.point));
        EXPECT_TRUE(Events("OnLeftClick").empty()) << "a press is no click yet";
        ASSERT_TRUE(Mouse(WM_LBUTTONUP, c.point));
        const POINT screen = Screen(c.point);
        std::vector<Rows> clicks = Events("OnLeftClick");
        ASSERT_EQ(clicks.size(), 1u);
        Rows rows = clicks[0];
        // Inside a frame, FrameSetName and FrameSetIndex come first. They are erased after
        // checking so the remaining four rows compare the same as in the plain page.
        ASSERT_EQ(rows.size(), c.framed ? 6u : 4u);
        if (c.framed) {
            EXPECT_EQ(rows[0], "FrameSetName=main");
            EXPECT_EQ(rows[1], "FrameSetIndex=0");
            rows.erase(rows.begin(), rows.begin() + 2);
        }
        // rfind with position 0 is a starts-with check on the handle row.
        ASSERT_EQ(rows[0].rfind("FrameSetHwnd=", 0), 0u);
        EXPECT_EQ(rows[1], "SourceIndex=4");
        EXPECT_EQ(rows[2], Row("AbsX", screen.x));
        EXPECT_EQ(rows[3], Row("AbsY", screen.y));
        // The window handle names the frame to the viewer's own lookups.
        const LONG hwnd = std::stol(rows[0].substr(13));
        EXPECT_NE(hwnd, 0);
        // The reported handle, with source index 4, is accepted by the viewer's own highlight
        // call, so the row identifies the document.
        EXPECT_EQ(m_viewer->HighlightByArgs2(hwnd, 4), S_OK);
        // The press moved the mouse onto the span first.
        std::vector<Rows> overs = Events("OnMouseOver");
        ASSERT_FALSE(overs.empty());
        // The last mouse-over before the click carries the same rows as the click itself.
        EXPECT_EQ(overs.back(), clicks[0]);
    }
}

TEST_F(UserEventsTest, TheRightButtonReportsOnReleaseAndTheBrowserShowsNoMenu) {
    Load(L"Frames");
    snapvue::html::Document* a = DocumentWith(L"a");
    ASSERT_NE(a, nullptr);
    const POINT point{60, 42};
    ASSERT_TRUE(Mouse(WM_RBUTTONDOWN, point));
    EXPECT_TRUE(Events("OnRightClick").empty());
    ASSERT_TRUE(Mouse(WM_RBUTTONUP, point));
    std::vector<Rows> clicks = Events("OnRightClick");
    ASSERT_EQ(clicks.size(), 1u);
    // Six rows because the click lies in frame main. SourceIndex is at index 3, behind the two
    // frame rows and FrameSetHwnd.
    ASSERT_EQ(clicks[0].size(), 6u);
    EXPECT_EQ(clicks[0][3], "SourceIndex=4");
    // The browser's own context menu was not shown for the right click.
    EXPECT_EQ(a->View().DefaultContextMenus(), 0u);

    // A double click as the system sends it: press, release, second press, release.
    m_events->clicks.clear();
    // The second press arrives as WM_LBUTTONDBLCLK. It yields one double click, while each of the
    // two releases still reports a left click.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        ASSERT_TRUE(Mouse(message, point));
    EXPECT_EQ(Events("OnLeftClick").size(), 2u);
    ASSERT_EQ(Events("OnDblClick").size(), 1u);
    EXPECT_EQ(Events("OnDblClick")[0][3], "SourceIndex=4");
}

TEST_F(UserEventsTest, ClicksOnTheMarksRaiseNothingButMouseOverDoes) {
    Load(L"Frames");
    // Places the highlight bars in frame main (document a) and the flash image in frame side
    // (document b), both on source index 4.
    ASSERT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"main").Get(), 0), S_OK);
    ASSERT_EQ(m_viewer->Flash(4, Bstr(L"side").Get(), 0), S_OK);
    struct Case {
        const wchar_t* document;
        const wchar_t* markId;
        DISPID dispid;
        const wchar_t* type;
        const char* expected;  // the container's event, or null for none
    } cases[] = {
        {L"a", snapvue::kHighlightElementId, DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOVER, L"mouseover",
         "OnMouseOver"},
        {L"a", snapvue::kHighlightElementId, DISPID_HTMLDOCUMENTEVENTS_ONCLICK, L"click", nullptr},
        {L"b", snapvue::kFlashElementId, DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOVER, L"mouseover",
         "OnMouseOver"},
        {L"b", snapvue::kFlashElementId, DISPID_HTMLDOCUMENTEVENTS_ONDBLCLICK, L"dblclick",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.type));
        snapvue::html::Document* document = DocumentWith(c.document);
        ASSERT_NE(document, nullptr);
        ComPtr<IHTMLElementCollection> all;
        ASSERT_EQ(document->get_all(all.GetAddressOf()), S_OK);
        ComPtr<IDispatch> found;
        ASSERT_EQ(
            all->item(snapvue::Variant(c.markId), snapvue::Variant(LONG{0}), found.GetAddressOf()),
            S_OK);
        ComPtr<IHTMLElement> mark;
        ASSERT_TRUE(found && SUCCEEDED(found.As(&mark)) && mark);
        m_events->clicks.clear();
        // The event is fired straight at the mark element, bypassing hit testing, so the target is
        // certain.
        document->View().FireDocumentEvent(
            c.dispid, c.type, static_cast<snapvue::html::Element*>(mark.Get()), 0, POINT{1, 1});
        // A null expectation means the click or double click on a mark must reach the container as
        // nothing at all.
        if (c.expected == nullptr) {
            EXPECT_TRUE(m_events->clicks.empty());
        } else {
            ASSERT_EQ(m_events->clicks.size(), 1u);
            EXPECT_EQ(m_events->clicks[0].event, c.expected);
        }
    }
    // The click on the flash image took it away; the bars stay.
    ComPtr<IHTMLElementCollection> all;
    DocumentWith(L"b")->get_all(all.GetAddressOf());
    ComPtr<IDispatch> flash;
    all->item(snapvue::Variant(snapvue::kFlashElementId), snapvue::Variant(LONG{0}),
              flash.GetAddressOf());
    EXPECT_FALSE(flash);
    // ReleaseAndGetAddressOf frees document b's collection before the pointer is reused for
    // document a.
    DocumentWith(L"a")->get_all(all.ReleaseAndGetAddressOf());
    ComPtr<IDispatch> bar;
    all->item(snapvue::Variant(snapvue::kHighlightElementId), snapvue::Variant(LONG{0}),
              bar.GetAddressOf());
    EXPECT_TRUE(bar);
}

TEST_F(UserEventsTest, TheMouseHookReportsTheRightButtonWithTwoRowsAndKeepsItFromThePage) {
    auto provider = snapvue::MakeComObject<viewertest::TableProvider>();
    provider->values[L"UseMouseHooking"] = 1;
    snapvue::Variant source(
        static_cast<IDispatch*>(static_cast<ISettingsProvider*>(provider.Get())));
    // The table provider becomes the settings source under an empty root. Its UseMouseHooking
    // value of 1 only requests the hook, because no site exists yet.
    ASSERT_EQ(m_viewer->SetSettingsRegRoot(source, Bstr(L"").Get()), S_OK);
    EXPECT_EQ(m_viewer->MouseHookMode(), snapvue::kMouseHookRequested);
    Load(L"Frames");
    // Load sites the viewer, which installs the hook on one window.
    EXPECT_EQ(m_viewer->MouseHookMode(), snapvue::kMouseHookInstalled);
    EXPECT_EQ(snapvue::MouseHookWindowCount(), 1);

    snapvue::html::Document* a = DocumentWith(L"a");
    ASSERT_NE(a, nullptr);
    const POINT point{60, 42};
    ASSERT_TRUE(Mouse(WM_RBUTTONDOWN, point));
    // The hook swallows the release, so MouseAction returns zero. The container gets only a
    // two-row bag of screen coordinates, with no element rows.
    EXPECT_FALSE(Mouse(WM_RBUTTONUP, point)) << "the release reached the page";
    const POINT screen = Screen(point);
    std::vector<Rows> clicks = Events("OnRightClick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (Rows{Row("AbsX", screen.x), Row("AbsY", screen.y)}));
    EXPECT_EQ(a->View().DefaultContextMenus(), 0u);
    // Other messages pass: a left click is reported by the page as usual.
    ASSERT_TRUE(Mouse(WM_LBUTTONDOWN, point));
    ASSERT_TRUE(Mouse(WM_LBUTTONUP, point));
    EXPECT_EQ(Events("OnLeftClick").size(), 1u);

    // Switched off by the settings: removed at once.
    provider->values[L"UseMouseHooking"] = 0;
    // The change notification makes the viewer re-read the table. The hook is gone at once, and
    // right clicks go back to the page's six-row bag.
    provider->NotifyChange();
    EXPECT_EQ(m_viewer->MouseHookMode(), snapvue::kMouseHookOff);
    EXPECT_EQ(snapvue::MouseHookWindowCount(), 0);
    m_events->clicks.clear();
    ASSERT_TRUE(Mouse(WM_RBUTTONDOWN, point));
    ASSERT_TRUE(Mouse(WM_RBUTTONUP, point));
    ASSERT_EQ(Events("OnRightClick").size(), 1u);
    EXPECT_EQ(Events("OnRightClick")[0].size(), 6u);
}

// Removing the site removes the hook's window and leaves the mode at Removed, which is distinct
// from Off as set by the settings.
TEST_F(UserEventsTest, TheHookGoesWithTheSite) {
    auto provider = snapvue::MakeComObject<viewertest::TableProvider>();
    provider->values[L"UseMouseHooking"] = 1;
    snapvue::Variant source(
        static_cast<IDispatch*>(static_cast<ISettingsProvider*>(provider.Get())));
    ASSERT_EQ(m_viewer->SetSettingsRegRoot(source, Bstr(L"").Get()), S_OK);
    Load(L"Plain");
    ASSERT_EQ(snapvue::MouseHookWindowCount(), 1);
    ASSERT_EQ(m_viewer->SetClientSite(nullptr), S_OK);
    EXPECT_EQ(snapvue::MouseHookWindowCount(), 0);
    EXPECT_EQ(m_viewer->MouseHookMode(), snapvue::kMouseHookRemoved);
}

}  // namespace
