/*
 * Drives snapvue's WebBrowser control end to end. Each BrowserTest creates a browser, connects an
 * EventSink to DWebBrowserEvents2, sites it in a TestSite, and registers tp: so pages come from
 * m_server's table. Tests navigate with Go, pump messages until the top's DocumentComplete, then
 * check event order, the server's request log, ready state, windows, layout and painted pixels,
 * download-control and security decisions, credentials, script-side windows and mouse routing.
 * Helpers read element boxes and colours from the implementation's document view; the last tests
 * cover createDocumentFromUrl and the class registration.
 */
#include "platform/browser/web_browser.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/mshtml/events.h"
#include "platform/urlmon/security_manager.h"
#include "platform/win/hook.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using browsertest::EventSink;
using browsertest::PumpUntil;
using browsertest::Server;
using browsertest::TestSite;
using snapvue::ComPtr;
using snapvue::MakeComObject;

// Fixture files for these tests live under the browser/ folder; the path is returned as wide text.
std::wstring FixturePath(const char* name) {
    return snapvue::Utf8ToWide(snapvue::test::FixturePath(std::string("browser/") + name).string());
}

// GetClassNameW cuts names longer than the 260-character buffer.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[260] = {};
    GetClassNameW(hwnd, name, 260);
    return name;
}

// Set by the timer callback and cleared at the start of each PumpForAWhile.
bool g_timerFired = false;
void CALLBACK OnTestTimer(HWND, UINT, UINT_PTR, DWORD) {
    g_timerFired = true;
}

// Pumps messages for 300 ms, well beyond a refresh of delay 0: what should not happen has had
// its chance.
void PumpForAWhile() {
    g_timerFired = false;
    // A thread timer with no window; its WM_TIMER is dispatched by PumpUntil's loop, which then
    // runs the callback.
    UINT_PTR timer = SetTimer(nullptr, 0, 300, OnTestTimer);
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(PumpUntil([] { return g_timerFired; }));
    KillTimer(nullptr, timer);
}

// A sited browser with a recording sink and the "tp:" protocol.
class BrowserTest : public ::testing::Test {
protected:
    // The sink is advised before the site is set, so nothing the browser raises once sited is
    // missed.
    void SetUp() override {
        ASSERT_EQ(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(m_browser.GetAddressOf())),
                  S_OK);
        // The IUnknown identity lets the sink tell the top browser from frames.
        m_browser->QueryInterface(IID_IUnknown,
                                  reinterpret_cast<void**>(m_identity.GetAddressOf()));
        m_sink = MakeComObject<EventSink>(m_identity.Get());
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(m_browser->QueryInterface(IID_IConnectionPointContainer,
                                            reinterpret_cast<void**>(container.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, m_point.GetAddressOf()),
                  S_OK);
        // The cast picks the sink's DWebBrowserEvents2 base; the cookie is kept for Unadvise in
        // TearDown.
        ASSERT_EQ(m_point->Advise(static_cast<DWebBrowserEvents2*>(m_sink.Get()), &m_cookie), S_OK);
        m_site = MakeComObject<TestSite>();
        ASSERT_EQ(OleObject()->SetClientSite(m_site.Get()), S_OK);
    }
    // Unadvises first so that Stop and unsiting record nothing. Stop ends any held request before
    // the site goes.
    void TearDown() override {
        if (m_point) m_point->Unadvise(m_cookie);
        if (m_browser) {
            m_browser->Stop();
            OleObject()->SetClientSite(nullptr);
        }
    }

    ComPtr<IOleObject> OleObject() {
        ComPtr<IOleObject> object;
        m_browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
        return object;
    }
    // Relies on CreateWebBrowser's object being a snapvue::WebBrowser, which gives the tests
    // access to its internals.
    snapvue::WebBrowser* Impl() { return static_cast<snapvue::WebBrowser*>(m_browser.Get()); }

    // Flags and target are passed through when given; post data and headers are always null.
    HRESULT Go(const std::wstring& url, VARIANT* flags = nullptr, VARIANT* target = nullptr) {
        snapvue::Bstr text{std::wstring_view{url}};
        return m_browser->Navigate(text.Get(), flags, target, nullptr, nullptr);
    }
    // completes counts top DocumentCompletes since the fixture began, not since the last call, so
    // callers add to a count they saved.
    bool WaitForTop(int completes = 1) {
        return PumpUntil([&] { return m_sink->topCompletes >= completes; });
    }
    std::wstring Location() {
        BSTR url = nullptr;
        m_browser->get_LocationURL(&url);
        std::wstring result = url ? url : L"";
        SysFreeString(url);
        return result;
    }
    READYSTATE State() {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        m_browser->get_ReadyState(&state);
        return state;
    }
    bool Busy() {
        VARIANT_BOOL busy = VARIANT_FALSE;
        m_browser->get_Busy(&busy);
        return busy != VARIANT_FALSE;
    }
    // The nested browsers behind the document's FRAME/IFRAME elements, through the elements.
    std::vector<ComPtr<IWebBrowser2>> FrameBrowsers(IWebBrowser2* browser, const wchar_t* tag) {
        // Goes from the document to all, to tags(tag), to item(i), then asks each element for
        // IWebBrowser2. An element that does not answer leaves a null entry, so the size counts
        // elements, not browsers. With no document the result is empty.
        std::vector<ComPtr<IWebBrowser2>> result;
        ComPtr<IDispatch> disp;
        browser->get_Document(disp.GetAddressOf());
        ComPtr<IHTMLDocument2> document;
        if (!disp) return result;
        disp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document.GetAddressOf()));
        ComPtr<IHTMLElementCollection> all, frames;
        document->get_all(all.GetAddressOf());
        ComPtr<IDispatch> tags;
        snapvue::Variant tagName(tag);
        all->tags(tagName, tags.GetAddressOf());
        tags->QueryInterface(IID_IHTMLElementCollection,
                             reinterpret_cast<void**>(frames.GetAddressOf()));
        LONG length = 0;
        frames->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            ComPtr<IDispatch> item;
            snapvue::Variant index(i), none;
            frames->item(index, none, item.GetAddressOf());
            ComPtr<IWebBrowser2> frame;
            if (item) {
                item->QueryInterface(IID_IWebBrowser2,
                                     reinterpret_cast<void**>(frame.GetAddressOf()));
            }
            result.push_back(frame);
        }
        return result;
    }

    // m_server is declared before m_protocol, which keeps a pointer to it, so it is built first
    // and destroyed last.
    Server m_server;
    browsertest::ScopedProtocol m_protocol{&m_server};
    ComPtr<IWebBrowser2> m_browser;
    ComPtr<IUnknown> m_identity;
    ComPtr<EventSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    ComPtr<TestSite> m_site;
};

TEST_F(BrowserTest, FramesetFromAFilePathLoadsEachFrameThenCompletesTheTop) {
    EXPECT_EQ(State(), READYSTATE_UNINITIALIZED);
    // Navigate returns while the page is still loading; the rest of the load runs as messages are
    // pumped.
    ASSERT_EQ(Go(FixturePath("frameset.htm")), S_OK);
    EXPECT_EQ(State(), READYSTATE_LOADING);
    EXPECT_TRUE(Busy());
    ASSERT_TRUE(WaitForTop());

    // Both frames' BeforeNavigate2 come before either NavigateComplete2. Each frame then completes
    // in document order, and the top's DocumentComplete is last.
    std::vector<std::wstring> expected = {
        L"BN top frameset.htm", L"NC top frameset.htm", L"BN frame left.htm",
        L"BN frame right.htm",  L"NC frame left.htm",   L"DC frame left.htm",
        L"NC frame right.htm",  L"DC frame right.htm",  L"DC top frameset.htm"};
    EXPECT_EQ(m_sink->Only({L"BN", L"NC", L"DC"}), expected);
    EXPECT_EQ(State(), READYSTATE_COMPLETE);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Location().rfind(L"file://", 0), 0u);
    EXPECT_NE(Location().find(L"/browser/frameset.htm"), std::wstring::npos);

    // Windows: the control's "Shell Embedding", its document window, and one "Shell Embedding"
    // per frame inside the top's document window.
    HWND top = nullptr;
    ComPtr<IOleWindow> window;
    ASSERT_EQ(
        m_browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.GetAddressOf())),
        S_OK);
    ASSERT_EQ(window->GetWindow(&top), S_OK);
    EXPECT_EQ(ClassOf(top), L"Shell Embedding");
    // The top's document window sits directly inside its Shell Embedding window.
    HWND topDocument = Impl()->DocumentWindow();
    EXPECT_EQ(GetParent(topDocument), top);

    auto frames = FrameBrowsers(m_browser.Get(), L"FRAME");
    ASSERT_EQ(frames.size(), 2u);
    const wchar_t* names[] = {L"left.htm", L"right.htm"};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(frames[i]);
        ComPtr<IOleWindow> frameWindow;
        ASSERT_EQ(frames[i]->QueryInterface(IID_IOleWindow,
                                            reinterpret_cast<void**>(frameWindow.GetAddressOf())),
                  S_OK);
        HWND hwnd = nullptr;
        ASSERT_EQ(frameWindow->GetWindow(&hwnd), S_OK);
        EXPECT_EQ(ClassOf(hwnd), L"Shell Embedding");
        // Each frame's Shell Embedding is a child of the top's document window, not of the top
        // control's window.
        EXPECT_EQ(GetParent(hwnd), topDocument);
        BSTR url = nullptr;
        frames[i]->get_LocationURL(&url);
        EXPECT_EQ(EventSink::Last(url), names[i]);
        SysFreeString(url);
        READYSTATE state = READYSTATE_UNINITIALIZED;
        frames[i]->get_ReadyState(&state);
        EXPECT_EQ(state, READYSTATE_COMPLETE);
        ComPtr<IDispatch> document;
        EXPECT_EQ(frames[i]->get_Document(document.GetAddressOf()), S_OK);
        EXPECT_TRUE(document);
    }
}

TEST_F(BrowserTest, IframesOfAServedPageCompleteBeforeTheTop) {
    m_server.pages[L"tp://site/page.htm"] =
        "<html><body><iframe name=a src='a.htm'></iframe><p>x</p>"
        "<iframe name=b src='sub/b.htm'></iframe></body></html>";
    m_server.pages[L"tp://site/a.htm"] = "<p>a</p>";
    m_server.pages[L"tp://site/sub/b.htm"] = "<p>b</p>";
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    std::vector<std::wstring> expected = {
        L"BN top page.htm", L"NC top page.htm", L"BN frame a.htm",
        L"BN frame b.htm",  L"NC frame a.htm",  L"DC frame a.htm",
        L"NC frame b.htm",  L"DC frame b.htm",  L"DC top page.htm"};
    EXPECT_EQ(m_sink->Only({L"BN", L"NC", L"DC"}), expected);
    // Download events bracket each document's download.
    EXPECT_EQ(m_sink->Only({L"BN", L"DB", L"NC", L"DL"})[0], L"BN top page.htm");
    // Three documents, so three DownloadBegin events and three DownloadComplete events.
    EXPECT_EQ(m_sink->Only({L"DB"}).size(), 3u);
    EXPECT_EQ(m_sink->Only({L"DL"}).size(), 3u);
    // Each frame document is requested exactly once.
    EXPECT_EQ(m_server.Count(L"tp://site/sub/b.htm"), 1);
    EXPECT_EQ(FrameBrowsers(m_browser.Get(), L"IFRAME").size(), 2u);
}

TEST_F(BrowserTest, CancelledNavigations) {
    m_server.pages[L"tp://site/page.htm"] =
        "<iframe src='a.htm'></iframe><iframe src='b.htm'></iframe>";
    m_server.pages[L"tp://site/a.htm"] = "a";
    m_server.pages[L"tp://site/b.htm"] = "b";

    // The top cancelled: nothing is requested, nothing loads.
    m_sink->cancelUrl = [](const std::wstring& url) { return url == L"tp://site/page.htm"; };
    // The sink sets Cancel in the top's BeforeNavigate2.
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    // Only waiting can show that nothing follows, so the browser gets 300 ms to do something it
    // should not.
    PumpForAWhile();
    EXPECT_EQ(m_sink->events, (std::vector<std::wstring>{L"BN top page.htm"}));
    EXPECT_TRUE(m_server.requests.empty());
    // The ready state stays uninitialized because nothing was shown before.
    EXPECT_EQ(State(), READYSTATE_UNINITIALIZED);
    EXPECT_FALSE(Busy());

    // One frame cancelled: it is never requested and the top still completes.
    m_sink->events.clear();
    // topCompletes is still 0 after the cancelled load, so WaitForTop() waits for this load's
    // completion.
    m_sink->cancelUrl = [](const std::wstring& url) { return url == L"tp://site/a.htm"; };
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    // a.htm's BeforeNavigate2 is recorded, but no NavigateComplete2 or DocumentComplete follows
    // for it.
    std::vector<std::wstring> expected = {L"BN top page.htm", L"NC top page.htm", L"BN frame a.htm",
                                          L"BN frame b.htm",  L"NC frame b.htm",  L"DC frame b.htm",
                                          L"DC top page.htm"};
    EXPECT_EQ(m_sink->Only({L"BN", L"NC", L"DC"}), expected);
    EXPECT_EQ(m_server.Count(L"tp://site/a.htm"), 0);
    // The cancelled frame shows an empty, complete page that can be navigated.
    auto frames = FrameBrowsers(m_browser.Get(), L"IFRAME");
    ASSERT_EQ(frames.size(), 2u);
    ComPtr<IDispatch> shown;
    ASSERT_EQ(frames[0]->get_Document(shown.GetAddressOf()), S_OK);
    ComPtr<IHTMLDocument2> blank;
    ASSERT_TRUE(shown && SUCCEEDED(shown.As(&blank)));
    snapvue::Bstr url;
    blank->get_URL(url.Out());
    // The cancelled frame shows about:blank.
    EXPECT_EQ(url.ToWstring(), L"about:blank");
    READYSTATE state = READYSTATE_UNINITIALIZED;
    frames[0]->get_ReadyState(&state);
    EXPECT_EQ(state, READYSTATE_COMPLETE);
    ComPtr<IDispatch> topShown;
    m_browser->get_Document(topShown.GetAddressOf());
    ComPtr<IHTMLDocument2> top;
    ASSERT_TRUE(topShown && SUCCEEDED(topShown.As(&top)));
    ComPtr<IHTMLFramesCollection2> windows;
    top->get_frames(windows.GetAddressOf());
    LONG count = 0;
    windows->get_length(&count);
    // The window's frames collection still counts both IFRAMEs.
    EXPECT_EQ(count, 2);
}

TEST_F(BrowserTest, NewWindow2ForWhatWouldOpenAWindow) {
    m_server.pages[L"tp://site/page.htm"] = "<iframe name=inner src='a.htm'></iframe>";
    m_server.pages[L"tp://site/a.htm"] = "a";
    m_server.pages[L"tp://site/b.htm"] = "b";
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());

    struct Case {
        const char* name;
        LONG flags;
        const wchar_t* target;
        bool newWindow;
    } cases[] = {
        {"flag", navOpenInNewWindow, nullptr, true},
        {"_blank", 0, L"_blank", true},
        {"unknown frame name", 0, L"nowhere", true},
        {"named frame", 0, L"inner", false},
    };
    // The navOpenInNewWindow flag, _blank and an unknown frame name each raise only NewWindow2. A
    // name that matches an IFRAME navigates that frame instead, seen as the frame's
    // BeforeNavigate2 for b.htm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink->events.clear();
        size_t requests = m_server.requests.size();
        snapvue::Variant flags(c.flags);
        snapvue::Variant target;
        if (c.target) target = snapvue::Variant(c.target);
        ASSERT_EQ(Go(L"tp://site/b.htm", &flags, &target), S_OK);
        // The sink has no newWindow yet, so it cancels.
        if (c.newWindow) {
            // Cancelled by the sink: nothing navigates.
            EXPECT_EQ(m_sink->events, (std::vector<std::wstring>{L"NW"}));
            EXPECT_EQ(m_server.requests.size(), requests);
        } else {
            ASSERT_FALSE(m_sink->events.empty());
            EXPECT_EQ(m_sink->events[0], L"BN frame b.htm");
            // Waits for the frame's request to start, so the next case's request count begins
            // after it.
            ASSERT_TRUE(PumpUntil([&] { return m_server.requests.size() > requests; }));
        }
    }

    // Not cancelled: the browser the sink hands over navigates.
    ComPtr<IWebBrowser2> other;
    // A second browser whose IDispatch the sink hands out from NewWindow2; the navigation should
    // then run in it.
    ASSERT_EQ(
        snapvue::CreateWebBrowser(IID_IWebBrowser2, reinterpret_cast<void**>(other.GetAddressOf())),
        S_OK);
    other->QueryInterface(IID_IDispatch,
                          reinterpret_cast<void**>(m_sink->newWindow.GetAddressOf()));
    snapvue::Variant blank(L"_blank");
    ASSERT_EQ(Go(L"tp://site/b.htm", nullptr, &blank), S_OK);
    ASSERT_TRUE(PumpUntil([&] {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        other->get_ReadyState(&state);
        return state == READYSTATE_COMPLETE;
    }));
    BSTR url = nullptr;
    other->get_LocationURL(&url);
    EXPECT_STREQ(url, L"tp://site/b.htm");
    SysFreeString(url);
    // Drops the sink's reference to the other browser.
    m_sink->newWindow.Reset();
}

TEST_F(BrowserTest, StopDuringALoadEndsItWithoutDocumentComplete) {
    m_server.pages[L"tp://site/page.htm"] = "<iframe src='slow.htm'></iframe>";
    // The IFRAME's request is held, so the load cannot finish by itself.
    m_server.holdUrl = L"tp://site/slow.htm";
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return m_server.Count(L"tp://site/slow.htm") == 1; }));
    EXPECT_TRUE(Busy());
    // The top's page has been parsed and is waiting on the frame.
    EXPECT_EQ(State(), READYSTATE_INTERACTIVE);
    ASSERT_EQ(m_browser->Stop(), S_OK);
    // Stop aborts the held request before it returns.
    EXPECT_EQ(m_server.aborts, 1);
    EXPECT_FALSE(Busy());
    PumpForAWhile();
    // No DocumentComplete and no NavigateError follows the stopped load.
    EXPECT_TRUE(m_sink->Only({L"DC"}).empty());
    EXPECT_TRUE(m_sink->Only({L"NE"}).empty());
}

TEST_F(BrowserTest, MetaRefreshWithoutUrlReloadsUnlessStopped) {
    m_server.pages[L"tp://site/refresh.htm"] =
        "<html><head><meta http-equiv='Refresh' content='0'></head><body>r</body></html>";
    m_server.pages[L"tp://site/elsewhere.htm"] =
        "<html><head><meta http-equiv='refresh' content='0; URL=x.htm'></head></html>";

    // Not stopped: the page loads again.
    ASSERT_EQ(Go(L"tp://site/refresh.htm"), S_OK);
    // Two completions: the first load and the reload caused by the refresh.
    ASSERT_TRUE(WaitForTop(2));
    EXPECT_GE(m_server.Count(L"tp://site/refresh.htm"), 2);

    // Stopped at its DocumentComplete: it stays.
    m_sink->onDocumentComplete = [&](IDispatch*) { m_browser->Stop(); };
    int before = m_sink->topCompletes;
    ASSERT_EQ(Go(L"tp://site/refresh.htm"), S_OK);
    ASSERT_TRUE(WaitForTop(before + 1));
    int requests = m_server.Count(L"tp://site/refresh.htm");
    PumpForAWhile();
    EXPECT_EQ(m_server.Count(L"tp://site/refresh.htm"), requests);
    // Exactly one more completion after the stop.
    EXPECT_EQ(m_sink->topCompletes, before + 1);

    // A refresh naming a URL is not a reload of the page.
    m_sink->onDocumentComplete = nullptr;
    // This refresh names x.htm, which the server does not have; the check is only that
    // elsewhere.htm is not requested again.
    ASSERT_EQ(Go(L"tp://site/elsewhere.htm"), S_OK);
    ASSERT_TRUE(WaitForTop(before + 2));
    PumpForAWhile();
    EXPECT_EQ(m_server.Count(L"tp://site/elsewhere.htm"), 1);
}

TEST_F(BrowserTest, DownloadControlFlagsAreObeyed) {
    m_server.pages[L"tp://site/page.htm"] =
        "<img src='pic.gif'><img src=''><iframe src='a.htm'></iframe>";
    m_server.pages[L"tp://site/pic.gif"] = "GIF";
    m_server.pages[L"tp://site/a.htm"] = "a";
    struct Case {
        const char* name;
        DWORD flags;
        int imageRequests;
        int frameRequests;
        bool offline;
    } cases[] = {
        {"images on", DLCTL_DLIMAGES, 1, 1, false},
        {"images off", 0, 0, 1, false},
        {"no frame download", DLCTL_DLIMAGES | DLCTL_NO_FRAMEDOWNLOAD, 1, 0, false},
        {"offline if not connected", DLCTL_OFFLINEIFNOTCONNECTED, 0, 1, true},
    };
    // Without DLIMAGES no picture is requested. NO_FRAMEDOWNLOAD skips the IFRAME, and
    // OFFLINEIFNOTCONNECTED sets BINDF_OFFLINEOPERATION on the page's own request, bindFlags[0].
    // The total count shows that the IMG with an empty SRC is never requested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.requests.clear();
        m_server.bindFlags.clear();
        // Changed before Go, since Navigate reads the ambient flags again (see
        // AmbientDownloadControlIsReadThroughTheSite).
        m_site->downloadControl = c.flags;
        int completes = m_sink->topCompletes;
        ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
        ASSERT_TRUE(WaitForTop(completes + 1));
        EXPECT_EQ(Impl()->DownloadControl(), c.flags);
        EXPECT_EQ(m_server.Count(L"tp://site/pic.gif"), c.imageRequests);
        EXPECT_EQ(m_server.Count(L"tp://site/a.htm"), c.frameRequests);
        EXPECT_EQ(m_server.requests.size(), 1u + c.imageRequests + c.frameRequests);
        ASSERT_FALSE(m_server.bindFlags.empty());
        EXPECT_EQ((m_server.bindFlags[0] & BINDF_OFFLINEOPERATION) != 0, c.offline);
        // The frame element answers IWebBrowser2 also when its frame was not downloaded.
        auto frames = FrameBrowsers(m_browser.Get(), L"IFRAME");
        // The IFRAME element answers IWebBrowser2 even when the frame was not downloaded.
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_TRUE(frames[0]);
        // Downloaded or not, the frame has a document (an empty one when not downloaded).
        ComPtr<IDispatch> shown;
        EXPECT_EQ(frames[0]->get_Document(shown.GetAddressOf()), S_OK);
        EXPECT_TRUE(shown);
    }
}

// Pictures and linked style sheets arrive through the URL monikers and size what the page
// shows; style sheets load even when images are off.
TEST_F(BrowserTest, PicturesAndStyleSheetsShapeTheLayout) {
    // The fixture PNG is 40 by 30 pixels, as the expected IMG size shows.
    std::ifstream png(snapvue::test::FixturePath("pages/flow/green.png"), std::ios::binary);
    std::string picture((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(picture.empty());
    m_server.pages[L"tp://site/page.htm"] =
        "<link rel=stylesheet href='look.css'><img id=pic src='green.png'><div id=box></div>";
    m_server.pages[L"tp://site/green.png"] = picture;
    m_server.pages[L"tp://site/look.css"] = "#box { width: 123px; height: 45px }";
    // Runs once with images on and once with images off.
    for (DWORD flags : {DWORD{DLCTL_DLIMAGES}, DWORD{0}}) {
        SCOPED_TRACE(flags);
        m_site->downloadControl = flags;
        int completes = m_sink->topCompletes;
        ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
        ASSERT_TRUE(WaitForTop(completes + 1));
        auto* document = Impl()->ShownDocument();
        ASSERT_NE(document, nullptr);
        // The loop does not stop at a match, so the last element with the id wins. An element with
        // no layout box gives -1 by -1.
        auto size = [document](const wchar_t* id) {
            snapvue::html::Element* element = nullptr;
            for (auto* e = document->DocumentElement(); e != nullptr; e = e->NextElementInTree()) {
                if (e->AttributeOr(L"id") == id) element = e;
            }
            const snapvue::html::LayoutBox* box = document->View().Box(element);
            return box != nullptr
                       ? SIZE{box->rect.right - box->rect.left, box->rect.bottom - box->rect.top}
                       : SIZE{-1, -1};
        };
        SIZE pic = size(L"pic");
        // With images off the IMG box collapses to zero, while the style sheet still sizes the
        // DIV.
        EXPECT_EQ(pic.cx, flags != 0 ? 40 : 0);
        EXPECT_EQ(pic.cy, flags != 0 ? 30 : 0);
        SIZE box = size(L"box");
        EXPECT_EQ(box.cx, 123);
        EXPECT_EQ(box.cy, 45);
    }
}

// A PNG file of one colour (0xRRGGBB).
std::string SolidPng(int width, int height, uint32_t rgb) {
    // Paints a whole RGB24 surface in one colour and encodes it as PNG into a string. 0xFF0000
    // splits into red 1.0, green 0 and blue 0.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // A lambda with no captures converts to cairo's C callback; the closure is the output
            // string.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// Returns the first match in tree order; a null document gives null.
snapvue::html::Element* ElementById(snapvue::html::Document* document, const wchar_t* id) {
    for (auto* e = document ? document->DocumentElement() : nullptr; e != nullptr;
         e = e->NextElementInTree()) {
        if (e->AttributeOr(L"id") == id) return e;
    }
    return nullptr;
}

// The document must not be null. An element with no layout box gives -1 by -1.
SIZE BoxSize(snapvue::html::Document* document, const wchar_t* id) {
    const snapvue::html::LayoutBox* box = document->View().Box(ElementById(document, id));
    return box != nullptr ? SIZE{box->rect.right - box->rect.left, box->rect.bottom - box->rect.top}
                          : SIZE{-1, -1};
}

// The colour the view paints at the middle of an element's box.
uint32_t ColourInside(snapvue::html::Document* document, const wchar_t* id) {
    snapvue::html::DocumentView& view = document->View();
    const snapvue::html::LayoutBox* box = view.Box(ElementById(document, id));
    // Returned when there is no box; its top byte is set, so it can never equal a masked 24-bit
    // colour.
    if (box == nullptr) return 0xDEADBEEF;
    // The box is in document coordinates; ToClient moves it into the viewport that Paint draws.
    RECT rect = view.ToClient(box->rect);
    SIZE size = view.ViewportSize();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    cairo_t* cairo = cairo_create(surface);
    view.Paint(cairo, 0, 0);
    cairo_destroy(cairo);
    // The surface is flushed before its pixels are read directly.
    cairo_surface_flush(surface);
    int x = (rect.left + rect.right) / 2;
    int y = (rect.top + rect.bottom) / 2;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // RGB24 keeps each pixel in 32 bits with the top byte unused, so masking leaves 0xRRGGBB. For
    // a box from 0 to 40 by 0 to 30, the sample is pixel (20, 15).
    uint32_t pixel =
        reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x] &
        0xFFFFFF;
    cairo_surface_destroy(surface);
    return pixel;
}

HRESULT InsertInto(snapvue::html::Element* parent, const wchar_t* markup) {
    // With "beforeEnd" the markup is added as the parent's last children; the cast relies on
    // Element deriving from IHTMLElement.
    snapvue::Bstr where(L"beforeEnd"), text(markup);
    return static_cast<IHTMLElement*>(parent)->insertAdjacentHTML(where.Get(), text.Get());
}

// IMGs inserted or changed after the load get their pictures: the layout that misses one has
// the browser request it, once per source, without another DocumentComplete; with images off
// nothing is requested.
TEST_F(BrowserTest, PicturesOfImagesAddedAfterTheLoadAreFetchedOnce) {
    // The page has no pictures of its own, so every picture request comes from IMGs added after
    // the load.
    m_server.pages[L"tp://site/page.htm"] = "<body><div id=host></div></body>";
    m_server.pages[L"tp://site/img/a.png"] = SolidPng(40, 30, 0xFF0000);
    m_server.pages[L"tp://site/img/b.png"] = SolidPng(20, 10, 0x0000FF);
    for (DWORD flags : {DWORD{DLCTL_DLIMAGES}, DWORD{0}}) {
        SCOPED_TRACE(flags);
        const bool images = flags != 0;
        m_site->downloadControl = flags;
        m_server.requests.clear();
        int completes = m_sink->topCompletes;
        ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
        ASSERT_TRUE(WaitForTop(completes + 1));
        snapvue::html::Document* document = Impl()->ShownDocument();
        ASSERT_NE(document, nullptr);
        // Waits until the browser reports no resource loads outstanding.
        auto settle = [&] {
            return PumpUntil([&] { return Impl()->OutstandingResources() == 0; });
        };

        ASSERT_EQ(InsertInto(ElementById(document, L"host"), L"<img id=late src='img/a.png'>"),
                  S_OK);
        // The layout of the new IMG makes the browser request a.png, but only when images are on.
        ASSERT_TRUE(settle());
        EXPECT_EQ(m_server.Count(L"tp://site/img/a.png"), images ? 1 : 0);
        EXPECT_EQ(BoxSize(document, L"late").cx, images ? 40 : 0);
        if (images) {
            // The painted middle of the box is the PNG's red.
            EXPECT_EQ(ColourInside(document, L"late"), 0xFF0000u);
        }

        // The same source again, and a new one by a changed SRC.
        ASSERT_EQ(InsertInto(ElementById(document, L"host"), L"<img id=again src='img/a.png'>"),
                  S_OK);
        // The changed SRC needs b.png, which has not been fetched yet.
        ElementById(document, L"late")->SetAttribute(L"src", L"img/b.png");
        ASSERT_TRUE(settle());
        EXPECT_EQ(BoxSize(document, L"late").cx, images ? 20 : 0);
        // "again" uses the already fetched a.png, so its request count stays at 1.
        EXPECT_EQ(BoxSize(document, L"again").cx, images ? 40 : 0);
        // Laid out again and again, nothing is asked twice.
        document->View().SetViewportSize(500, 400);
        // The new viewport size lays the page out again, which must not request the pictures
        // again.
        ASSERT_TRUE(settle());
        EXPECT_EQ(m_server.Count(L"tp://site/img/a.png"), images ? 1 : 0);
        EXPECT_EQ(m_server.Count(L"tp://site/img/b.png"), images ? 1 : 0);
        // With images on: the page, a.png and b.png; with images off, only the page.
        EXPECT_EQ(m_server.requests.size(), images ? 3u : 1u);
        // Pictures fetched after the load raise no further DocumentComplete.
        EXPECT_EQ(m_sink->topCompletes, completes + 1);
    }
}

// Background pictures (style sheets, STYLE attributes, the BACKGROUND attribute) and @import
// rules come through the same path; addresses inside a linked sheet count from the sheet.
TEST_F(BrowserTest, BackgroundPicturesAndImportedSheetsAreFetchedAndPainted) {
    m_server.pages[L"tp://site/p/page.htm"] =
        "<html><head><link rel=stylesheet href='css/look.css'>"
        "<style>@import 'css/extra.css';</style></head>"
        "<body style='margin:0'><div id=sheet style='width:40px;height:30px'></div>"
        "<div id=inline style=\"width:40px;height:30px;background-image:url('../img/b.png')\">"
        "</div><table id=table background='../img/c.png' style='width:60px;height:40px'>"
        "<tr><td></td></tr></table><div id=imported></div><div id=deep></div></body></html>";
    m_server.pages[L"tp://site/p/css/look.css"] =
        "@import \"deep.css\";\n#sheet { background: url( pic.png ) }";
    m_server.pages[L"tp://site/p/css/pic.png"] = SolidPng(8, 8, 0x00FF00);
    m_server.pages[L"tp://site/p/css/deep.css"] = "#deep { width: 44px; height: 8px }";
    m_server.pages[L"tp://site/p/css/extra.css"] = "#imported { width: 33px; height: 7px }";
    m_server.pages[L"tp://site/img/b.png"] = SolidPng(8, 8, 0x0000FF);
    m_server.pages[L"tp://site/img/c.png"] = SolidPng(8, 8, 0xFF00FF);
    ASSERT_EQ(Go(L"tp://site/p/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    // Pictures and imported sheets may still be loading after the top completes, so this waits for
    // them too.
    ASSERT_TRUE(PumpUntil([&] { return Impl()->OutstandingResources() == 0; }));
    snapvue::html::Document* document = Impl()->ShownDocument();
    ASSERT_NE(document, nullptr);

    EXPECT_EQ(ColourInside(document, L"sheet"), 0x00FF00u);
    EXPECT_EQ(ColourInside(document, L"inline"), 0x0000FFu);
    // The TABLE's BACKGROUND attribute gives the magenta c.png.
    EXPECT_EQ(ColourInside(document, L"table"), 0xFF00FFu);
    EXPECT_EQ(BoxSize(document, L"imported").cx, 33);
    EXPECT_EQ(BoxSize(document, L"deep").cx, 44);
    for (const wchar_t* url :
         {L"tp://site/p/css/look.css", L"tp://site/p/css/pic.png", L"tp://site/p/css/deep.css",
          L"tp://site/p/css/extra.css", L"tp://site/img/b.png", L"tp://site/img/c.png"}) {
        EXPECT_EQ(m_server.Count(url), 1) << snapvue::WideToUtf8(url);
    }
    // pic.png is never resolved against the page's folder.
    EXPECT_EQ(m_server.Count(L"tp://site/p/pic.png"), 0);
}

TEST_F(BrowserTest, AmbientDownloadControlIsReadThroughTheSite) {
    m_server.pages[L"tp://site/page.htm"] = "<p>x</p>";
    int reads = m_site->ambientReads;
    // Siting in SetUp has already read the ambient at least once.
    EXPECT_GE(reads, 1);  // when sited

    m_site->downloadControl = DLCTL_NO_SCRIPTS;
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    // Navigate reads the flags once more before it returns.
    EXPECT_EQ(m_site->ambientReads, reads + 1);
    EXPECT_EQ(Impl()->DownloadControl(), DLCTL_NO_SCRIPTS);
    ASSERT_TRUE(WaitForTop());

    ComPtr<IOleControl> control;
    ASSERT_EQ(m_browser->QueryInterface(IID_IOleControl,
                                        reinterpret_cast<void**>(control.GetAddressOf())),
              S_OK);
    m_site->downloadControl = DLCTL_NO_JAVA | DLCTL_DLIMAGES;
    // A change notice for any other DISPID reads nothing.
    EXPECT_EQ(control->OnAmbientPropertyChange(-500), S_OK);  // another property
    EXPECT_EQ(m_site->ambientReads, reads + 1);
    // A download-control change notice reads the flags again.
    EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL), S_OK);
    EXPECT_EQ(m_site->ambientReads, reads + 2);
    EXPECT_EQ(Impl()->DownloadControl(), DLCTL_NO_JAVA | DLCTL_DLIMAGES);

    // Without a site the defaults hold: images on.
    ASSERT_EQ(OleObject()->SetClientSite(nullptr), S_OK);
    // Without a site nothing can be read, and images are on by default.
    EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL), S_OK);
    EXPECT_EQ(Impl()->DownloadControl() & DLCTL_DLIMAGES, DLCTL_DLIMAGES);
}

TEST_F(BrowserTest, SecurityManagerIsAskedBeforeObjectsAndApplets) {
    m_server.pages[L"tp://site/page.htm"] =
        "<object classid='clsid:1'></object><applet code='A.class'></applet>"
        "<object classid='clsid:2' codebase='ctl.cab'></object>";
    // The site now hands out this manager, so the browser's questions are recorded.
    auto manager = MakeComObject<browsertest::RecordingSecurityManager>();
    m_site->securityManager = manager;
    struct Case {
        const char* name;
        DWORD flags;
        std::vector<DWORD> actions;
    } cases[] = {
        {"all allowed",
         0,
         {URLACTION_ACTIVEX_RUN, URLACTION_JAVA_PERMISSIONS, URLACTION_DOWNLOAD_SIGNED_ACTIVEX,
          URLACTION_ACTIVEX_RUN}},
        {"no java",
         DLCTL_NO_JAVA,
         {URLACTION_ACTIVEX_RUN, URLACTION_DOWNLOAD_SIGNED_ACTIVEX, URLACTION_ACTIVEX_RUN}},
        {"no control downloads",
         DLCTL_NO_DLACTIVEXCTLS,
         {URLACTION_ACTIVEX_RUN, URLACTION_JAVA_PERMISSIONS, URLACTION_ACTIVEX_RUN}},
        {"no controls", DLCTL_NO_RUNACTIVEXCTLS, {URLACTION_JAVA_PERMISSIONS}},
        {"neither", DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS, {}},
    };
    // Each OBJECT asks ACTIVEX_RUN, the APPLET asks JAVA_PERMISSIONS, and the OBJECT with a
    // CODEBASE asks DOWNLOAD_SIGNED_ACTIVEX before its run question. NO_JAVA drops the applet's
    // question, NO_DLACTIVEXCTLS drops the download question, and NO_RUNACTIVEXCTLS drops every
    // OBJECT question including the download one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->actions.clear();
        m_site->downloadControl = c.flags;
        int completes = m_sink->topCompletes;
        ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
        ASSERT_TRUE(WaitForTop(completes + 1));
        std::vector<DWORD> actions;
        for (const auto& [url, action] : manager->actions) {
            // Every question is asked about the page's own URL.
            EXPECT_EQ(url, L"tp://site/page.htm");
            actions.push_back(action);
        }
        EXPECT_EQ(actions, c.actions);
    }
}

// The answers decide: a disallowed control is not created and its CODEBASE not fetched, a
// disallowed applet's CODE is not fetched; what the site's manager leaves to the platform is
// decided by the default manager (which disallows control downloads from internet sites).
TEST_F(BrowserTest, ObjectsAndAppletsFollowTheSecurityAnswers) {
    snapvue::ComInitializer com;  // controls are created through the registry
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::RegisterUrlmonClasses(), ERROR_SUCCESS);
    // The OBJECT's CODEBASE resolves to ctl.cab beside the page, and the APPLET's CODE resolves
    // inside its codebase folder java/.
    m_server.pages[L"tp://shop.example.com/page.htm"] =
        "<object classid='clsid:7B8A2D94-0AC9-11D1-896C-00C04FB6BFC4' codebase='ctl.cab#v=1'>"
        "</object><applet code='A.class' codebase='java'></applet>";
    m_server.pages[L"tp://shop.example.com/ctl.cab"] = "cab";
    m_server.pages[L"tp://shop.example.com/java/A.class"] = "class";
    auto manager = MakeComObject<browsertest::RecordingSecurityManager>();
    m_site->securityManager = manager;
    constexpr DWORD kPlatform = browsertest::RecordingSecurityManager::kLeaveToPlatform;
    struct Case {
        const char* name;
        std::map<DWORD, DWORD> policies;
        size_t controls;
        int cabFetches;
        int classFetches;
    } cases[] = {
        {"all allowed", {}, 1, 1, 1},
        {"controls disallowed", {{URLACTION_ACTIVEX_RUN, URLPOLICY_DISALLOW}}, 0, 0, 1},
        {"download disallowed", {{URLACTION_DOWNLOAD_SIGNED_ACTIVEX, URLPOLICY_DISALLOW}}, 1, 0, 1},
        {"java disallowed", {{URLACTION_JAVA_PERMISSIONS, URLPOLICY_DISALLOW}}, 1, 1, 0},
        {"download left to the platform",
         {{URLACTION_DOWNLOAD_SIGNED_ACTIVEX, kPlatform}},
         1,
         0,
         1},
    };
    // A disallowed run creates no control and fetches no CAB. A disallowed download still creates
    // the control but skips the CAB. A disallowed Java answer skips A.class. Leaving the download
    // to the platform gives no CAB.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->policies = c.policies;
        m_server.requests.clear();
        int completes = m_sink->topCompletes;
        ASSERT_EQ(Go(L"tp://shop.example.com/page.htm"), S_OK);
        ASSERT_TRUE(WaitForTop(completes + 1));
        // Counts the controls created on the page now shown.
        EXPECT_EQ(Impl()->ControlCount(), c.controls);
        EXPECT_EQ(m_server.Count(L"tp://shop.example.com/ctl.cab"), c.cabFetches);
        EXPECT_EQ(m_server.Count(L"tp://shop.example.com/java/A.class"), c.classFetches);
    }
}

TEST_F(BrowserTest, CredentialsComeFromTheSitesAuthenticate) {
    m_server.pages[L"tp://site/secret.htm"] = "<p id=inside>in</p>";
    m_server.secretUrl = L"tp://site/secret.htm";
    auto authenticate = MakeComObject<browsertest::TestAuthenticate>();
    m_site->authenticate = authenticate;
    ASSERT_EQ(Go(L"tp://site/secret.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    // Asked exactly once, after the first 401.
    EXPECT_EQ(authenticate->calls, 1);
    // Two requests: the refused one and the retry with credentials.
    EXPECT_EQ(m_server.Count(L"tp://site/secret.htm"), 2);
    EXPECT_TRUE(m_server.authenticated);  // the retry offered the site's credentials
    EXPECT_TRUE(m_sink->Only({L"NE"}).empty());

    // Wrong credentials: asked once, the retry is refused too.
    m_server.authenticated = false;
    auto wrong = MakeComObject<browsertest::TestAuthenticate>(L"tester", L"guess");
    m_site->authenticate = wrong;
    ASSERT_EQ(Go(L"tp://site/secret.htm"), S_OK);
    // The count runs from the start of the fixture, so 2 means this navigation's completion.
    ASSERT_TRUE(WaitForTop(2));
    EXPECT_EQ(wrong->calls, 1);
    EXPECT_FALSE(m_server.authenticated);
    // One NavigateError; after the retry fails, the browser does not ask for credentials again.
    EXPECT_EQ(m_sink->Only({L"NE"}), (std::vector<std::wstring>{L"NE top secret.htm"}));

    // Without IAuthenticate the request fails: NavigateError, then an empty document.
    m_site->authenticate.Reset();
    // With no IAuthenticate there are no credentials to offer, so the request stays refused, yet
    // the top still completes.
    ASSERT_EQ(Go(L"tp://site/secret.htm"), S_OK);
    ASSERT_TRUE(WaitForTop(3));
    EXPECT_EQ(m_sink->Only({L"NE"}),
              (std::vector<std::wstring>{L"NE top secret.htm", L"NE top secret.htm"}));
}

TEST_F(BrowserTest, FailedRequestsRaiseNavigateErrorAndStillComplete) {
    ASSERT_EQ(Go(L"tp://site/missing.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    // NavigateError comes between BeforeNavigate2 and NavigateComplete2, and DocumentComplete
    // still follows.
    std::vector<std::wstring> expected = {L"BN top missing.htm", L"NE top missing.htm",
                                          L"NC top missing.htm", L"DC top missing.htm"};
    EXPECT_EQ(m_sink->Only({L"BN", L"NE", L"NC", L"DC"}), expected);
}

ComPtr<IHTMLWindow2> WindowOf(IWebBrowser2* browser) {
    // Gives a null window when the browser has no document.
    ComPtr<IDispatch> disp;
    browser->get_Document(disp.GetAddressOf());
    ComPtr<IHTMLDocument2> document;
    if (disp)
        disp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document.GetAddressOf()));
    ComPtr<IHTMLWindow2> window;
    if (document) document->get_parentWindow(window.GetAddressOf());
    return window;
}

std::wstring NameOf(IHTMLWindow2* window) {
    // An unnamed window gives empty text; the BSTR is freed here.
    BSTR name = nullptr;
    window->get_name(&name);
    std::wstring result = name ? name : L"";
    SysFreeString(name);
    return result;
}

TEST_F(BrowserTest, DocumentWindowsReachTheBrowserThroughTheHost) {
    m_server.pages[L"tp://site/dir/page.htm"] =
        "<iframe name='f1' src='a.htm'></iframe><iframe name='f2' src='b.htm'></iframe>";
    m_server.pages[L"tp://site/dir/a.htm"] = "a";
    m_server.pages[L"tp://site/dir/b.htm"] = "b";
    m_server.pages[L"tp://site/dir/other.htm"] = "o";
    ASSERT_EQ(Go(L"tp://site/dir/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());

    // Names, parent and frames.
    ComPtr<IHTMLWindow2> top = WindowOf(m_browser.Get());
    // The top window has no name, unlike the frames named by their IFRAMEs.
    ASSERT_TRUE(top);
    EXPECT_EQ(NameOf(top.Get()), L"");
    ComPtr<IHTMLFramesCollection2> frames;
    ASSERT_EQ(top->get_frames(frames.GetAddressOf()), S_OK);
    LONG length = 0;
    ASSERT_EQ(frames->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    auto browsers = FrameBrowsers(m_browser.Get(), L"IFRAME");
    ASSERT_EQ(browsers.size(), 2u);
    ComPtr<IHTMLWindow2> second = WindowOf(browsers[1].Get());
    ASSERT_TRUE(second);
    EXPECT_EQ(NameOf(second.Get()), L"f2");
    ComPtr<IHTMLWindow2> parent;
    ASSERT_EQ(second->get_parent(parent.GetAddressOf()), S_OK);
    // The frame's parent is the same object as the top window.
    EXPECT_EQ(parent.Get(), top.Get());

    // location.replace in a frame navigates that frame, resolved against its document.
    ComPtr<IHTMLLocation> location;
    ASSERT_EQ(second->get_location(location.GetAddressOf()), S_OK);
    m_sink->events.clear();
    snapvue::Bstr other{std::wstring_view{L"other.htm"}};
    EXPECT_EQ(location->replace(other.Get()), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !m_sink->Only({L"DC"}).empty(); }));
    // Only the frame navigates: both events name the frame.
    EXPECT_EQ(m_sink->Only({L"BN", L"DC"}),
              (std::vector<std::wstring>{L"BN frame other.htm", L"DC frame other.htm"}));
    EXPECT_EQ(m_server.Count(L"tp://site/dir/other.htm"), 1);

    // location.reload at the top loads the page again.
    ComPtr<IHTMLLocation> topLocation;
    // reload(VARIANT_FALSE) fetches the page again, so it has been requested twice.
    ASSERT_EQ(top->get_location(topLocation.GetAddressOf()), S_OK);
    int completes = m_sink->topCompletes;
    EXPECT_EQ(topLocation->reload(VARIANT_FALSE), S_OK);
    ASSERT_TRUE(WaitForTop(completes + 1));
    EXPECT_EQ(m_server.Count(L"tp://site/dir/page.htm"), 2);
}

LRESULT CALLBACK SwallowingHook(int code, WPARAM wParam, LPARAM lParam);
int g_hookCalls = 0;
HWND g_hookWindow = nullptr;
bool g_swallow = false;

// Counts each mouse action, remembers the window it targets, and returns 1 to swallow it while
// g_swallow is set; other codes go straight to the next hook.
LRESULT CALLBACK SwallowingHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        ++g_hookCalls;
        g_hookWindow = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam)->hwnd;
        if (g_swallow) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Counts clicks a document reports (HTMLDocumentEvents2).
class ClickSink : public snapvue::ComBase<IDispatch> {
public:
    // Counts only onclick among the document events it receives.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (dispid == DISPID_HTMLDOCUMENTEVENTS_ONCLICK) ++clicks;
        return S_OK;
    }
    int clicks = 0;
};

// Fills point so the caller can Unadvise with the returned cookie.
DWORD AdviseDocument(IWebBrowser2* browser, IUnknown* sink, ComPtr<IConnectionPoint>* point) {
    ComPtr<IDispatch> document;
    browser->get_Document(document.GetAddressOf());
    ComPtr<IConnectionPointContainer> container;
    document->QueryInterface(IID_IConnectionPointContainer,
                             reinterpret_cast<void**>(container.GetAddressOf()));
    container->FindConnectionPoint(DIID_HTMLDocumentEvents2, point->GetAddressOf());
    DWORD cookie = 0;
    (*point)->Advise(sink, &cookie);
    return cookie;
}

TEST_F(BrowserTest, MouseActionsPassTheThreadsHooksThenReachTheDocumentUnderThePoint) {
    m_server.pages[L"tp://site/page.htm"] =
        "<body style='margin:0'><iframe src='a.htm' style='width:200px;height:100px'></iframe>"
        "<p>text</p></body>";
    m_server.pages[L"tp://site/a.htm"] = "<body><p>inside</p></body>";
    // In-place activation with a 400 by 300 rectangle gives the layout a viewport to hit-test.
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(
        OleObject()->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, nullptr, &rect),
        S_OK);
    ASSERT_EQ(Go(L"tp://site/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    auto frames = FrameBrowsers(m_browser.Get(), L"IFRAME");
    ASSERT_EQ(frames.size(), 1u);

    auto topClicks = MakeComObject<ClickSink>();
    auto frameClicks = MakeComObject<ClickSink>();
    ComPtr<IConnectionPoint> topPoint, framePoint;
    DWORD topCookie = AdviseDocument(m_browser.Get(), topClicks.Get(), &topPoint);
    DWORD frameCookie = AdviseDocument(frames[0].Get(), frameClicks.Get(), &framePoint);

    // Installed before the mouse actions, so each MouseAction passes through it.
    HHOOK hook = SetWindowsHookExW(WH_MOUSE, SwallowingHook, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    g_hookCalls = 0;
    g_swallow = false;
    // Inside the IFRAME's viewport: the frame's document gets the click, on the release.
    EXPECT_TRUE(Impl()->MouseAction(WM_LBUTTONDOWN, POINT{20, 20}));
    // The click fires on release, so nothing is counted after the press.
    EXPECT_EQ(frameClicks->clicks, 0);
    EXPECT_TRUE(Impl()->MouseAction(WM_LBUTTONUP, POINT{20, 20}));
    // One hook call each for the press and the release.
    EXPECT_EQ(g_hookCalls, 2);
    // The hook sees the top's document window even for a point inside the IFRAME.
    EXPECT_EQ(g_hookWindow, Impl()->DocumentWindow());
    EXPECT_EQ(frameClicks->clicks, 1);
    EXPECT_EQ(topClicks->clicks, 0);
    // Below it: the top document.
    EXPECT_TRUE(Impl()->MouseAction(WM_LBUTTONDOWN, POINT{20, 250}));
    // y 250 is below the 100-pixel-high IFRAME.
    EXPECT_TRUE(Impl()->MouseAction(WM_LBUTTONUP, POINT{20, 250}));
    EXPECT_EQ(topClicks->clicks, 1);
    EXPECT_EQ(frameClicks->clicks, 1);
    // A hook that swallows the release keeps the click from every document.
    EXPECT_TRUE(Impl()->MouseAction(WM_LBUTTONDOWN, POINT{20, 250}));
    // The press passed normally; only the release is swallowed.
    g_swallow = true;
    // A swallowed release returns false; the hook has now run 2+2+2 times.
    EXPECT_FALSE(Impl()->MouseAction(WM_LBUTTONUP, POINT{20, 250}));
    EXPECT_EQ(g_hookCalls, 6);
    EXPECT_EQ(topClicks->clicks, 1);
    UnhookWindowsHookEx(hook);
    topPoint->Unadvise(topCookie);
    framePoint->Unadvise(frameCookie);
}

TEST_F(BrowserTest, BadArgumentsAndOleObject) {
    // A null URL is rejected before anything is raised.
    EXPECT_EQ(m_browser->Navigate(nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    snapvue::Bstr empty{std::wstring_view{}};
    // An empty URL is rejected too.
    EXPECT_EQ(m_browser->Navigate(empty.Get(), nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_browser->get_Document(nullptr), E_POINTER);
    EXPECT_EQ(m_browser->get_LocationURL(nullptr), E_POINTER);
    EXPECT_EQ(m_browser->get_Busy(nullptr), E_POINTER);
    EXPECT_EQ(m_browser->get_ReadyState(nullptr), E_POINTER);
    ComPtr<IDispatch> document;
    EXPECT_EQ(m_browser->get_Document(document.GetAddressOf()), S_OK);
    // Before any navigation, get_Document succeeds with no document.
    EXPECT_FALSE(document);
    EXPECT_EQ(Location(), L"");
    // Refresh with nothing shown succeeds and raises no events.
    EXPECT_EQ(m_browser->Refresh(), S_OK);  // nothing shown yet
    EXPECT_TRUE(m_sink->events.empty());

    auto object = OleObject();
    ComPtr<IOleClientSite> site;
    EXPECT_EQ(object->GetClientSite(site.GetAddressOf()), S_OK);
    EXPECT_EQ(static_cast<IOleClientSite*>(m_site.Get()), site.Get());
    EXPECT_EQ(object->GetClientSite(nullptr), E_POINTER);
    SIZEL size{300, 200};
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    SIZEL read{};
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &read), S_OK);
    EXPECT_EQ(read.cx, 300);
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, nullptr), E_INVALIDARG);

    // In-place activation puts the control's window into the container's window.
    WNDCLASSEXW windowClass{};
    // A plain window class so the test has a container window to activate into.
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"BrowserTestContainer";
    RegisterClassExW(&windowClass);
    HWND container = CreateWindowExW(0, L"BrowserTestContainer", L"", WS_OVERLAPPED, 0, 0, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(container, nullptr);
    RECT rect{10, 20, 210, 120};
    // The 200 by 100 rectangle becomes the control window's client size inside the container.
    EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, container, &rect),
              S_OK);
    HWND window = nullptr;
    ComPtr<IOleWindow> oleWindow;
    m_browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(oleWindow.GetAddressOf()));
    oleWindow->GetWindow(&window);
    EXPECT_EQ(GetParent(window), container);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(oleWindow->GetWindow(nullptr), E_POINTER);
    // Detached first, because destroying a parent window also destroys its children.
    SetParent(window, nullptr);
    DestroyWindow(container);
}

}  // namespace

namespace {

TEST_F(BrowserTest, CreateDocumentFromUrlLoadsANewDocument) {
    // part.htm is loaded as a separate document, resolved against this page's folder.
    m_server.pages[L"tp://site/dir/page.htm"] = "<p>page</p>";
    m_server.pages[L"tp://site/dir/part.htm"] = "<html><body><p id=p>part</p></body></html>";
    ASSERT_EQ(Go(L"tp://site/dir/page.htm"), S_OK);
    ASSERT_TRUE(WaitForTop());
    ComPtr<IDispatch> disp;
    ASSERT_EQ(m_browser->get_Document(disp.GetAddressOf()), S_OK);
    ComPtr<IHTMLDocument4> document;
    ASSERT_EQ(
        disp->QueryInterface(IID_IHTMLDocument4, reinterpret_cast<void**>(document.GetAddressOf())),
        S_OK);

    ComPtr<IHTMLDocument2> loaded;
    snapvue::Bstr url{std::wstring_view{L"part.htm"}};
    // The relative URL resolves against the current document's address.
    ASSERT_EQ(document->createDocumentFromUrl(url.Get(), nullptr, loaded.GetAddressOf()), S_OK);
    ASSERT_TRUE(loaded);
    auto* created = snapvue::html::Document::FromInterface(loaded.Get());
    ASSERT_NE(created, nullptr);
    // The call returns while the new document is still loading; it completes as messages are
    // pumped.
    EXPECT_EQ(created->State(), snapvue::html::ReadyState::Loading);
    ASSERT_TRUE(PumpUntil([&] { return created->State() == snapvue::html::ReadyState::Complete; }));
    EXPECT_EQ(created->Url(), L"tp://site/dir/part.htm");
    ComPtr<IHTMLElementCollection> all;
    ASSERT_EQ(loaded->get_all(all.GetAddressOf()), S_OK);
    LONG length = 0;
    all->get_length(&length);
    // The parser adds HEAD and BODY around the P.
    EXPECT_EQ(length, 4);  // HTML, HEAD, BODY, P
    EXPECT_EQ(m_server.Count(L"tp://site/dir/part.htm"), 1);

    ComPtr<IHTMLDocument2> none;
    // A null URL gives E_INVALIDARG and leaves the output null; a null output pointer gives
    // E_POINTER.
    EXPECT_EQ(document->createDocumentFromUrl(nullptr, nullptr, none.GetAddressOf()), E_INVALIDARG);
    EXPECT_FALSE(none);
    EXPECT_EQ(document->createDocumentFromUrl(url.Get(), nullptr, nullptr), E_POINTER);
}

}  // namespace

namespace {

TEST(WebBrowserClass, CreatableThroughActivationOnceRegistered) {
    snapvue::ComInitializer com;
    ComPtr<IWebBrowser2> browser;
    // Before registration, activation does not know the class.
    EXPECT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                               reinterpret_cast<void**>(browser.GetAddressOf())),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                               reinterpret_cast<void**>(browser.GetAddressOf())),
              S_OK);
    ComPtr<IOleWindow> window;
    ASSERT_EQ(
        browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.GetAddressOf())),
        S_OK);
    HWND hwnd = nullptr;
    EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
    // The activated object has the same Shell Embedding window as one from CreateWebBrowser.
    EXPECT_EQ(ClassOf(hwnd), L"Shell Embedding");
    // Both references are released before the classes are unregistered.
    window.Reset();
    browser.Reset();

    ASSERT_EQ(snapvue::UnregisterBrowserClasses(), ERROR_SUCCESS);
    // Unregistering a second time succeeds too.
    EXPECT_EQ(snapvue::UnregisterBrowserClasses(), ERROR_SUCCESS);
    EXPECT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                               reinterpret_cast<void**>(browser.GetAddressOf())),
              REGDB_E_CLASSNOTREG);
    // A non-null output, so the second call shows the CLSID alone is refused: the browser class
    // object does not serve the security manager's CLSID.
    void* none = &com;
    EXPECT_EQ(snapvue::GetBrowserClassObject(CLSID_WebBrowser, IID_IClassFactory, nullptr),
              E_POINTER);
    EXPECT_EQ(
        snapvue::GetBrowserClassObject(CLSID_InternetSecurityManager, IID_IClassFactory, &none),
        CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
