// The document pass inside the viewer and the platform's browser: frames that show the wrong
// file are re-navigated (matched by name and by key), the load is reported once, after the
// last frame has completed; placeholders, NOSCRIPT and the blank page.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/com/sink_advice.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

// A frameset whose second frame's src names the wrong saved page. The frame files follow the
// recorder's naming (page stem + "f" + index).
const char kDescription[] = R"(
[ByName]
Total=4
UseFrameIndex=0
StaticSave=0
AllFramesSaved=1
FileName1=index.htm
URL1=http://site.example/index.html
FileName2=indexf0.htm
URL2=http://site.example/left.html
FrameName2=left
FileName3=indexf1.htm
URL3=http://site.example/right.html
FrameName3=right
FileName4=wrong.htm
URL4=http://site.example/wrong.html

[ByKey]
Total=4
UseFrameIndex=1
AllFramesSaved=1
FileName1=index.htm
URL1=http://site.example/index.html
FileName2=indexf0.htm
URL2=http://site.example/left.html
FrameIndex2=0.0
FileName3=indexf1.htm
URL3=http://site.example/right.html
FrameIndex3=0.1
FileName4=wrong.htm
URL4=http://site.example/wrong.html
)";

class DocumentPassTest : public viewertest::ViewerTest {
protected:
    void SetUp() override {
        viewertest::ViewerTest::SetUp();
        m_dir.WriteFile("snapshot.inf", kDescription);
        m_dir.WriteFile("index.htm",
                        "<html><frameset cols='50%,*'><frame name=left src='left.html'>"
                        "<frame name=right src='wrong.html'></frameset></html>");
        m_dir.WriteFile("indexf0.htm", "<html><body><p>left</p></body></html>");
        m_dir.WriteFile("indexf1.htm",
                        "<html><body><p>right</p><applet code=a.class width=120 height=40>"
                        "</applet><object classid='clsid:1' width=80 height=30></object>"
                        "<noscript><p>scripts are off</p></noscript></body></html>");
        m_dir.WriteFile("wrong.htm", "<html><body><p>wrong</p></body></html>");
        Site();
        m_sink = snapvue::MakeComObject<browsertest::EventSink>(BrowserIdentity().Get());
        ASSERT_EQ(m_advice.Advise(m_viewer->Browser(), DIID_DWebBrowserEvents2, m_sink.Get()),
                  S_OK);
        // What the container has been told when each document completes.
        m_sink->onDocumentComplete = [this](IDispatch*) {
            m_completesSeen.push_back(m_events->loadCompletes.size());
        };
    }
    void TearDown() override {
        m_advice.Unadvise(m_sink.Get());
        viewertest::ViewerTest::TearDown();
    }

    ComPtr<IUnknown> BrowserIdentity() {
        ComPtr<IUnknown> identity;
        m_viewer->Browser()->QueryInterface(IID_IUnknown,
                                            reinterpret_cast<void**>(identity.GetAddressOf()));
        return identity;
    }

    HRESULT Load(const wchar_t* section) {
        Bstr name(section), file(L"snapshot.inf"), path(snapvue::Utf8ToWide(m_dir.Path().string()));
        return m_viewer->LoadFromInf(name.Get(), file.Get(), path.Get());
    }

    // The text of the document that frame key shows.
    std::wstring FrameText(const wchar_t* key) {
        ComPtr<IHTMLDocument2> document;
        if (FAILED(m_viewer->Frames().FindFrameDocument(key, &document))) return L"(none)";
        ComPtr<IHTMLElement> body;
        document->get_body(body.GetAddressOf());
        Bstr html;
        if (body) body->get_innerHTML(html.Out());
        return html.ToWstring();
    }

    size_t Count(const std::wstring& event) const {
        return std::count(m_sink->events.begin(), m_sink->events.end(), event);
    }

    snapvue::test::TempDir m_dir;
    ComPtr<browsertest::EventSink> m_sink;
    snapvue::SinkAdvice m_advice;
    std::vector<size_t> m_completesSeen;
};

TEST_F(DocumentPassTest, TheWrongFrameIsRenavigatedByNameOrByKeyAndTheLoadReportedOnce) {
    for (const wchar_t* section : {L"ByName", L"ByKey"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(section));
        m_sink->events.clear();
        m_completesSeen.clear();
        m_events->loadCompletes.clear();
        ASSERT_EQ(Load(section), S_OK);
        ASSERT_TRUE(WaitForLoadCompletes(1));
        browsertest::PumpUntil([] { return false; }, 300);  // nothing more arrives

        EXPECT_EQ(m_events->loadCompletes.size(), 1u);
        EXPECT_NE(FrameText(L"0.0").find(L"left"), std::wstring::npos);
        EXPECT_NE(FrameText(L"0.1").find(L"right"), std::wstring::npos);
        // Exactly the wrong frame went again, to its own file.
        EXPECT_EQ(Count(L"BN frame left.html"), 1u);
        EXPECT_EQ(Count(L"BN frame wrong.html"), 1u);
        // Once by the pass, and once more as the reload of a page with a Java applet.
        EXPECT_EQ(Count(L"BN frame right.html"), 2u);
        EXPECT_EQ(Count(L"BN top index.html"), 1u);
        // The container heard of the load only at the last completion: the re-navigated frame's.
        ASSERT_FALSE(m_completesSeen.empty());
        EXPECT_EQ(m_completesSeen.back(), 1u);
        EXPECT_TRUE(std::all_of(m_completesSeen.begin(), m_completesSeen.end() - 1,
                                [](size_t n) { return n == 0; }));
        EXPECT_EQ(m_sink->Only({L"DC"}).back(), L"DC frame right.html");
        EXPECT_EQ(Status(), LOADSTATUS_LOADINGCOMPLETE);
        EXPECT_EQ(m_viewer->PendingDocumentLoads(), 0);
        EXPECT_EQ(m_viewer->PendingNavigations(), 0);
    }
}

TEST_F(DocumentPassTest, PlaceholdersAndNoScriptFollowTheSettings) {
    // Java and ActiveX are off by default; scripts are off for a snapshot that says it was not
    // saved statically (ByName), on otherwise (ByKey).
    for (auto [section, scriptsOff] : {std::pair{L"ByName", true}, std::pair{L"ByKey", false}}) {
        m_events->loadCompletes.clear();
        ASSERT_EQ(Load(section), S_OK);
        ASSERT_TRUE(WaitForLoadCompletes(1));
        const std::wstring right = FrameText(L"0.1");
        SCOPED_TRACE(snapvue::WideToUtf8(right));
        EXPECT_EQ(right.find(L"<APPLET"), std::wstring::npos);
        EXPECT_EQ(right.find(L"<OBJECT"), std::wstring::npos);
        EXPECT_NE(right.find(L"height=40 width=120"), std::wstring::npos);
        EXPECT_NE(right.find(L"height=30 width=80"), std::wstring::npos);
        EXPECT_NE(right.find(L"/APPLET_BG\""), std::wstring::npos);
        EXPECT_NE(right.find(L"/ACX_BG\""), std::wstring::npos);
        EXPECT_NE(right.find(L"<NOSCRIPT>"), std::wstring::npos);
        EXPECT_EQ(right.find(L"scripts are off") == std::wstring::npos, scriptsOff);
    }
}

TEST_F(DocumentPassTest, ClearTwiceNavigatesOnceToTheBlankPage) {
    ASSERT_EQ(m_viewer->Clear(), S_OK);
    ASSERT_EQ(m_viewer->Clear(), S_OK);
    ASSERT_TRUE(WaitForLoadCompletes(1));
    auto navigations = m_sink->Only({L"BN"});
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0], L"BN top CLEAR");
    EXPECT_EQ(m_events->loadCompletes.size(), 1u);
    // Once the blank page has loaded, Clear works again.
    ASSERT_EQ(m_viewer->Clear(), S_OK);
    ASSERT_TRUE(WaitForLoadCompletes(2));
    EXPECT_EQ(m_sink->Only({L"BN"}).size(), 2u);
}

}  // namespace
