// The viewer's highlight operations on a loaded snapshot in the platform's browser: frames found
// by name and index (duplicate names counted depth first), by window handle and under a point;
// marks and flashes land in the right frame's document; marks go with a reset or a navigation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "highlight/element_locator.h"
#include "highlight/highlight_geometry.h"
#include "platform/browser/exdisp.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

// Two leaf frames named "main": the first at the top, the second inside a nested frameset.
const char kDescription[] = R"(
[Frames]
Total=5
AllFramesSaved=1
FileName1=index.htm
URL1=http://site.example/index.html
FileName2=a.htm
URL2=http://site.example/a.html
FileName3=nested.htm
URL3=http://site.example/nested.html
FileName4=b.htm
URL4=http://site.example/b.html
FileName5=c.htm
URL5=http://site.example/c.html

[Plain]
Total=1
FileName1=a.htm
URL1=http://site.example/a.html

[StepB]
SourceIndex=4
FrameSetName=main
FrameSetIndex=1

[StepA]
SourceIndex=4
FrameSetName=main
FrameSetIndex=0

[NoIndex]
FrameSetName=main
)";

// html, head, body, p, span: the SPAN is source index 4.
std::string Leaf(const char* id, int left) {
    // The id is both the paragraph's text and the span's id; the span is absolutely placed at left
    // px, 30 px down, 100 x 20.
    return std::string("<html><body><p>") + id + "</p><span id=" + id +
           " style='position:absolute; left:" + std::to_string(left) +
           "px; top:30px; width:100px; height:20px'>x</span></body></html>";
}

class HighlightOperationsTest : public viewertest::ViewerTest {
protected:
    // index.htm splits into a 300-px "main" column showing a.html and a "side" column showing
    // nested.html. nested.html splits again into a 200-px "main" row (b.html) and "other"
    // (c.html); the description maps each URL to its .htm file.
    void SetUp() override {
        viewertest::ViewerTest::SetUp();
        m_dir.WriteFile("snapshot.inf", kDescription);
        m_dir.WriteFile("index.htm",
                        "<html><frameset cols='300,*'><frame name=main src='a.html'>"
                        "<frame name=side src='nested.html'></frameset></html>");
        m_dir.WriteFile("nested.htm",
                        "<html><frameset rows='200,*'><frame name=main src='b.html'>"
                        "<frame name=other src='c.html'></frameset></html>");
        m_dir.WriteFile("a.htm", Leaf("a", 20));
        m_dir.WriteFile("b.htm", Leaf("b", 40));
        // an option-button group after the span: sources 5, 6, 7
        std::string c = Leaf("c", 60);
        // Inserted before </body> so the span keeps source index 4; two radios and a text input
        // share the name size.
        c.insert(c.find("</body>"),
                 "<input type=radio name=size value=small style='position:absolute; left:10px; "
                 "top:100px'><input type=radio name=size value=large style='position:absolute; "
                 "left:10px; top:130px'><input type=text name=size value=other>");
        m_dir.WriteFile("c.htm", c);
    }

    // Sites and in-place activates the viewer before loading, then waits for one completed load so
    // the frame documents exist when a test starts.
    void LoadSection(const wchar_t* section) {
        Site();
        // shown as a container shows it, 800 x 600
        const RECT place{0, 0, 800, 600};
        ASSERT_EQ(
            m_viewer->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, nullptr, &place),
            S_OK);
        // Section name, description file and its folder, passed as BSTRs.
        Bstr name(section), file(L"snapshot.inf"), path(snapvue::Utf8ToWide(m_dir.Path().string()));
        ASSERT_EQ(m_viewer->LoadFromInf(name.Get(), file.Get(), path.Get()), S_OK);
        ASSERT_TRUE(WaitForLoadCompletes(1));
        ASSERT_TRUE(m_viewer->PageReady());
    }

    // Empty if the viewer's browser does not answer IWebBrowser2.
    ComPtr<IWebBrowser2> Browser() {
        ComPtr<IWebBrowser2> browser;
        m_viewer->Browser()->QueryInterface(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(browser.GetAddressOf()));
        return browser;
    }

    // The loaded document whose body holds the element with this id.
    ComPtr<IHTMLDocument2> DocumentWith(const wchar_t* id) {
        // Walks the loaded frames in LoadedFrames' order and returns the first document holding an
        // element with this id, or null.
        for (const auto& frame : snapvue::LoadedFrames(Browser().Get())) {
            ComPtr<IHTMLElementCollection> all;
            frame.document->get_all(all.GetAddressOf());
            ComPtr<IDispatch> found;
            if (all &&
                SUCCEEDED(all->item(snapvue::Variant(id), snapvue::Variant(static_cast<LONG>(0)),
                                    found.GetAddressOf())) &&
                found)
                return frame.document;
        }
        return nullptr;
    }

    // The ids' counts of bars per leaf document a, b, c.
    std::vector<size_t> BarCounts(const wchar_t* markId = snapvue::kHighlightElementId) {
        std::vector<size_t> result;
        for (const wchar_t* id : {L"a", L"b", L"c"}) {
            size_t count = 0;
            ComPtr<IHTMLDocument2> document = DocumentWith(id);
            ComPtr<IHTMLElementCollection> all;
            if (document) document->get_all(all.GetAddressOf());
            LONG length = 0;
            if (all) all->get_length(&length);
            for (LONG i = 0; i < length; ++i) {
                ComPtr<IDispatch> item;
                all->item(snapvue::Variant(i), snapvue::Variant(), item.GetAddressOf());
                ComPtr<IHTMLElement> element;
                item.As(&element);
                Bstr elementId;
                element->get_id(elementId.Out());
                // Adds one for each element whose id equals markId.
                count += elementId.ToWstring() == markId;
            }
            result.push_back(count);
        }
        return result;
    }

    // The frame element hosting the document is asked for IOleWindow, directly or through the
    // frame's IWebBrowser2.
    HWND BrowserWindowOf(const wchar_t* id) {
        ComPtr<IHTMLDocument2> document = DocumentWith(id);
        ComPtr<IHTMLElement2> host;
        m_viewer->Frames().GetHostingFrameElement(document.Get(), &host);
        ComPtr<IOleWindow> window;
        if (host)
            host->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.GetAddressOf()));
        if (!window) {
            ComPtr<IWebBrowser2> frameBrowser;
            host->QueryInterface(IID_IWebBrowser2,
                                 reinterpret_cast<void**>(frameBrowser.GetAddressOf()));
            frameBrowser.As(&window);
        }
        HWND hwnd = nullptr;
        window->GetWindow(&hwnd);
        return hwnd;
    }

    snapvue::test::TempDir m_dir;
};

// Frames of the same name are counted depth first over leaf frames: a is main 0, b (inside nested)
// main 1, and c other 0.
TEST_F(HighlightOperationsTest, DuplicateFrameNamesAreCountedDepthFirstOverLeaves) {
    LoadSection(L"Frames");
    struct Expected {
        const wchar_t* id;
        std::wstring name;
        LONG index;
    };
    for (const Expected& e :
         {Expected{L"a", L"main", 0}, Expected{L"b", L"main", 1}, Expected{L"c", L"other", 0}}) {
        SCOPED_TRACE(e.name);
        ComPtr<IHTMLWindow2> window;
        DocumentWith(e.id)->get_parentWindow(window.GetAddressOf());
        std::wstring name;
        // -2 is neither a valid index nor -1, so an untouched output would show.
        LONG index = -2;
        snapvue::FrameNameAndIndex(window.Get(), &name, &index);
        EXPECT_EQ(name, e.name);
        EXPECT_EQ(index, e.index);
    }
}

TEST_F(HighlightOperationsTest, MarksLandInTheFrameNamedByNameAndIndex) {
    LoadSection(L"Frames");
    // Each HighlightByArgs replaces the earlier mark, so the bars move rather than add up.
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"main").Get(), 1), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 4, 0}));
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"main").Get(), 0), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{4, 0, 0}));
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"other").Get(), 0), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 4}));
    // an index of -1 matches only a frame whose index cannot be computed
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"other").Get(), -1), E_FAIL);
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"main").Get(), -1), E_FAIL);
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"nowhere").Get(), 0), E_FAIL);
    // Source index 999 names no element.
    EXPECT_EQ(m_viewer->HighlightByArgs(999, Bstr(L"main").Get(), 0), E_FAIL);
    // the top document is a frameset: its frame window is skipped without a bar
    EXPECT_EQ(m_viewer->HighlightByArgs(-1, Bstr(L"").Get(), -1), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 0}));
}

TEST_F(HighlightOperationsTest, SectionsAddMarksInTwoFramesUntilReset) {
    LoadSection(L"Frames");
    // Highlight reads the section's SourceIndex, FrameSetName and FrameSetIndex; AddHighlight adds
    // its mark to the current ones.
    ASSERT_EQ(m_viewer->Highlight(Bstr(L"StepB").Get()), S_OK);
    ASSERT_EQ(m_viewer->AddHighlight(Bstr(L"StepA").Get(), 1), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{4, 4, 0}));
    snapvue::HighlightPainter* painter = m_viewer->Painter();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->MarkCount(), 2u);
    // one window above both frames covers them
    auto above = [](HWND ancestor, HWND w) {
        for (; w != nullptr; w = GetParent(w)) {
            if (w == ancestor) return true;
        }
        return false;
    };
    // The repaint window is a common ancestor of both frames' windows and not a's own, so one
    // repaint covers both marks.
    const HWND repaint = painter->RepaintWindow();
    EXPECT_TRUE(above(repaint, BrowserWindowOf(L"a")));
    EXPECT_TRUE(above(repaint, BrowserWindowOf(L"b")));
    EXPECT_NE(repaint, BrowserWindowOf(L"a"));
    // a section without a source index
    EXPECT_EQ(m_viewer->Highlight(Bstr(L"NoIndex").Get()), E_FAIL);
    EXPECT_EQ(m_viewer->ResetHighlight(), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 0}));
    // Reset also forgets the repaint window.
    EXPECT_EQ(painter->RepaintWindow(), nullptr);
}

TEST_F(HighlightOperationsTest, WindowHandlesFlashAndPoints) {
    LoadSection(L"Frames");
    const HWND b = BrowserWindowOf(L"b");
    ASSERT_NE(b, nullptr);
    // A frame's window handle, passed as a LONG, picks the frame; 0 picks none.
    EXPECT_EQ(m_viewer->HighlightByArgs2(HandleToLong(b), 4), S_OK);
    EXPECT_EQ(m_viewer->AddHighlight2(HandleToLong(BrowserWindowOf(L"c")), 4), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 4, 4}));
    EXPECT_EQ(m_viewer->HighlightByArgs2(0, 4), E_FAIL);

    // A flash leaves a single flash element; a failed flash still removes the earlier one.
    EXPECT_EQ(m_viewer->Flash(4, Bstr(L"main").Get(), 1), S_OK);
    EXPECT_EQ(BarCounts(snapvue::kFlashElementId), (std::vector<size_t>{0, 1, 0}));
    EXPECT_EQ(m_viewer->Flash(-1, Bstr(L"main").Get(), 1), E_FAIL);
    EXPECT_EQ(BarCounts(snapvue::kFlashElementId), (std::vector<size_t>{0, 0, 0}));

    snapvue::Variant frame;
    // (-1, -1) gives the top document.
    ASSERT_EQ(m_viewer->FrameFromPoint(frame.Out(), -1, -1), S_OK);
    ASSERT_EQ(frame.vt, VT_DISPATCH);
    ComPtr<IDispatch> top;
    Browser()->get_Document(top.GetAddressOf());
    EXPECT_EQ(frame.pdispVal, top.Get());
    EXPECT_EQ(m_viewer->FrameFromPoint(nullptr, -1, -1), E_POINTER);

    // a screen point over the nested frame "main" gives its document, the innermost one
    ComPtr<IOleWindow> topWindow;
    ASSERT_EQ(Browser().As(&topWindow), S_OK);
    HWND topHwnd = nullptr;
    topWindow->GetWindow(&topHwnd);
    // Client points of the 800 x 600 top window: (400, 100) lies right of 300 and above 200, over
    // b; (100, 100) lies over a; (600, 400) lies below 200, over c. Each must resolve, and frame
    // keeps the last, c.
    for (POINT point : {POINT{400, 100}, POINT{100, 100}, POINT{600, 400}}) {
        ClientToScreen(topHwnd, &point);
        ASSERT_EQ(m_viewer->FrameFromPoint(frame.Out(), point.x, point.y), S_OK);
        ASSERT_EQ(frame.vt, VT_DISPATCH);
    }
    EXPECT_EQ(frame.pdispVal, static_cast<IDispatch*>(DocumentWith(L"c").Get()));
    POINT overB{400, 100};
    ClientToScreen(topHwnd, &overB);
    ASSERT_EQ(m_viewer->FrameFromPoint(frame.Out(), overB.x, overB.y), S_OK);
    EXPECT_EQ(frame.pdispVal, static_cast<IDispatch*>(DocumentWith(L"b").Get()));
}

TEST_F(HighlightOperationsTest, APageWithoutFramesAnswersEveryNameAndMarksItsVisibleArea) {
    LoadSection(L"Plain");
    // Without frames, any name and index match the one document.
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"anything").Get(), 7), S_OK);
    EXPECT_EQ(BarCounts()[0], 4u);
    // Source -1 leaves the earlier bars in place.
    EXPECT_EQ(m_viewer->HighlightByArgs(-1, Bstr(L"").Get(), -1), S_OK);
    EXPECT_EQ(BarCounts()[0], 4u);
    // the next navigation forgets the marks
    Bstr name(L"Plain"), file(L"snapshot.inf"), path(snapvue::Utf8ToWide(m_dir.Path().string()));
    // Loading again clears the marks at once, and PageReady is false right after LoadFromInf
    // returns, so highlighting fails.
    ASSERT_EQ(m_viewer->LoadFromInf(name.Get(), file.Get(), path.Get()), S_OK);
    EXPECT_EQ(m_viewer->Painter()->MarkCount(), 0u);
    EXPECT_FALSE(m_viewer->PageReady());
    EXPECT_EQ(m_viewer->HighlightByArgs(-1, Bstr(L"").Get(), -1), E_FAIL);
}

TEST_F(HighlightOperationsTest, GeneralHighlightResolvesFramesAndOptionButtonGroups) {
    LoadSection(L"Frames");
    using snapvue::Variant;
    const Variant none;
    // by frame key, by frame name, by document
    EXPECT_EQ(m_viewer->GenHighlight(Variant(static_cast<LONG>(4)), Variant(L"0.1.1"), none), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 4}));
    EXPECT_EQ(m_viewer->GenHighlight(Variant(static_cast<LONG>(4)), Variant(L"main"), none), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{4, 0, 0}));
    ComPtr<IHTMLDocument2> b = DocumentWith(L"b");
    EXPECT_EQ(m_viewer->GenHighlight(Variant(static_cast<LONG>(4)),
                                     Variant(static_cast<IDispatch*>(b.Get())), none),
              S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 4, 0}));

    const Variant c(L"other");
    // the button with the value, else the whole group
    EXPECT_EQ(m_viewer->GenHighlight(Variant(static_cast<LONG>(5)), c, Variant(L"large")), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 4}));
    EXPECT_EQ(m_viewer->Painter()->MarkCount(), 1u);
    // No button has "medium", so the group is marked: two marks, eight bars.
    EXPECT_EQ(m_viewer->GenHighlight(Variant(static_cast<LONG>(6)), c, Variant(L"medium")), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 8}));
    EXPECT_EQ(m_viewer->Painter()->MarkCount(), 2u);

    struct Case {
        const char* name;
        Variant obj, frame, addInfo;
        HRESULT expected;
    } cases[] = {
        {"not an option button", Variant(static_cast<LONG>(4)), c, Variant(L"x"), E_INVALIDARG},
        {"source index as text", Variant(L"4"), c, none, E_INVALIDARG},
        {"frame as a number", Variant(static_cast<LONG>(4)), Variant(static_cast<LONG>(1)), none,
         E_INVALIDARG},
        {"unknown frame", Variant(static_cast<LONG>(4)), Variant(L"nowhere"), none, E_FAIL},
        {"no such element", Variant(static_cast<LONG>(500)), c, none, E_INVALIDARG},
    };
    // The frame must be text or a document and the source index a number; an unknown frame gives
    // E_FAIL, while bad types or a missing element give E_INVALIDARG.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(m_viewer->GenHighlight(k.obj, k.frame, k.addInfo), k.expected);
    }

    // by tag and ordinal: the second INPUT of frame c
    EXPECT_EQ(m_viewer->HighlightByTag(L"INPUT", Variant(static_cast<LONG>(1)), c), S_OK);
    EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 0, 4}));
    // The ordinal must be a number; text is rejected, and an ordinal past the last INPUT fails.
    EXPECT_EQ(m_viewer->HighlightByTag(L"INPUT", Variant(L"1"), c), E_INVALIDARG);
    EXPECT_EQ(m_viewer->HighlightByTag(L"INPUT", Variant(static_cast<LONG>(9)), c), E_FAIL);
}

TEST_F(HighlightOperationsTest, ShowSourceOpensACopyOfTheFramesSavedFile) {
    LoadSection(L"Frames");
    // A program that copies what it is given next to the snapshot; the copy appears whole (by
    // rename), so the test never reads it half-written.
    const auto seen = m_dir.Path() / "seen.htm";
    const auto partial = m_dir.Path() / "seen.part";
    // The script removes the file it was given once it has copied it.
    const auto program = m_dir.WriteFile(
        "viewer.sh", "#!/bin/sh\ncp \"$1\" \"" + partial.string() + "\" && mv \"" +
                         partial.string() + "\" \"" + seen.string() + "\"\nrm -f \"$1\"\n");
    // owner_all makes the script executable.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    using snapvue::Variant;
    const Variant b(static_cast<IDispatch*>(DocumentWith(L"b").Get()));
    ASSERT_EQ(m_viewer->ShowSource(b, Bstr(snapvue::Utf8ToWide(program.string())).Get()), S_OK);
    // Pumps messages until the copy exists, with 10000 as the limit passed.
    ASSERT_TRUE(browsertest::PumpUntil([&] { return std::filesystem::exists(seen); }, 10000));
    std::ifstream in(seen);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only b.htm has a span with id b, so the copy came from frame b's saved file.
    EXPECT_NE(text.find("<span id=b "), std::string::npos) << text;

    // A number is not a document, a null document fails, and so does a program that cannot start.
    EXPECT_EQ(m_viewer->ShowSource(Variant(static_cast<LONG>(1)), nullptr), E_INVALIDARG);
    EXPECT_EQ(m_viewer->ShowSource(Variant(static_cast<IDispatch*>(nullptr)), nullptr), E_FAIL);
    EXPECT_EQ(m_viewer->ShowSource(b, Bstr(L"/nonexistent/program").Get()), E_FAIL);
}

TEST_F(HighlightOperationsTest, ScrollAndResizeEventsRedrawTheMarks) {
    LoadSection(L"Frames");
    ASSERT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"main").Get(), 1), S_OK);
    // The same check runs for scroll and for resize events.
    for (SSVHtmlEventType type : {SSVHtmlEventsScroll, SSVHtmlEventsResize}) {
        // a bar lost by the page comes back
        ComPtr<IHTMLElementCollection> all;
        DocumentWith(L"b")->get_all(all.GetAddressOf());
        ComPtr<IDispatch> bar;
        all->item(snapvue::Variant(snapvue::kHighlightElementId),
                  snapvue::Variant(static_cast<LONG>(0)), bar.GetAddressOf());
        ComPtr<IHTMLElement> element;
        ASSERT_EQ(bar.As(&element), S_OK);
        // Replacing one bar with nothing mimics a page dropping it, taking b from 4 bars to 3.
        element->put_outerHTML(Bstr(L"").Get());
        ASSERT_EQ(BarCounts(), (std::vector<size_t>{0, 3, 0}));
        // The event redraws the mark's bars, back to four.
        EXPECT_EQ(m_viewer->NotifyHtmlEvent(type, nullptr, nullptr), S_OK);
        EXPECT_EQ(BarCounts(), (std::vector<size_t>{0, 4, 0}));
    }
}

TEST_F(HighlightOperationsTest, NothingWorksBeforeTheViewerIsSited) {
    // Neither Site nor LoadSection has run, so every operation fails with E_FAIL.
    EXPECT_EQ(m_viewer->HighlightByArgs(4, Bstr(L"").Get(), -1), E_FAIL);
    EXPECT_EQ(m_viewer->ResetHighlight(), E_FAIL);
    EXPECT_EQ(m_viewer->Flash(4, Bstr(L"").Get(), -1), E_FAIL);
    snapvue::Variant frame;
    EXPECT_EQ(m_viewer->FrameFromPoint(frame.Out(), -1, -1), E_FAIL);
}

}  // namespace
