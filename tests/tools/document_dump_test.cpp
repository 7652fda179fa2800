// The dump's frame keys and contents over pages shown in a real browser.
#include "tools/snapvue/document_dump.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComPtr;
using snapvue::tool::DumpedDocument;

class DocumentDump : public testing::Test {
protected:
    // Asserting S_OK stops each test before any browser is made when COM could not be initialised
    // on this thread, including the S_FALSE case.
    void SetUp() override { ASSERT_EQ(m_com.Result(), S_OK); }

    // Shows dir/start in a new browser and collects its documents.
    std::vector<DumpedDocument> Collect(const snapvue::test::TempDir& dir, const char* start) {
        // Collect creates a browser, navigates it to the file, pumps messages until the page
        // reports READYSTATE_COMPLETE, dumps its documents and then closes the browser. A failure
        // is reported through EXPECT rather than ASSERT, so the caller's size assertion is what
        // stops the case.
        ComPtr<IWebBrowser2> browser;
        EXPECT_EQ(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(browser.GetAddressOf())),
                  S_OK);
        // Returning an empty list when no browser was created lets the caller's size check fail
        // instead of dereferencing a null pointer.
        if (!browser) return {};
        // The path is built in UTF-8 by std::filesystem and widened, so non-ASCII folder names
        // reach Navigate intact.
        snapvue::Bstr url{std::wstring_view(snapvue::Utf8ToWide((dir.Path() / start).string()))};
        EXPECT_EQ(browser->Navigate(url.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
        // Navigation only advances while messages are pumped. The state starts as
        // READYSTATE_UNINITIALIZED, so a failing get_ReadyState counts as not yet complete rather
        // than reading garbage.
        EXPECT_TRUE(browsertest::PumpUntil([&] {
            READYSTATE state = READYSTATE_UNINITIALIZED;
            browser->get_ReadyState(&state);
            return state == READYSTATE_COMPLETE;
        }));
        std::vector<DumpedDocument> documents;
        EXPECT_EQ(snapvue::tool::CollectBrowserDocuments(browser.Get(), &documents), S_OK);
        // The browser is closed through IOleObject with OLECLOSE_NOSAVE after the dump, so each
        // case starts with a fresh browser.
        ComPtr<IOleObject> object;
        browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
        if (object) object->Close(OLECLOSE_NOSAVE);
        return documents;
    }

    snapvue::ComInitializer m_com;
};

// Frame keys are a depth-first preorder. For top.htm the top document is "0" and its frames b,
// plain and iframes are "0.0", "0.1" and "0.2". b's iframe c is listed right after b as "0.0.0",
// before plain is visited.
TEST_F(DocumentDump, FrameKeysFollowTheFrameTreeDepthFirst) {
    snapvue::test::TempDir dir;
    // Each page says its own name, so that a document is known by its HTML as well.
    dir.WriteFile("plain.htm", "<html><body><p>mark-plain</p></body></html>");
    dir.WriteFile("iframes.htm",
                  "<html><body>mark-iframes<iframe src='a.htm'></iframe>"
                  "<iframe src='b.htm'></iframe></body></html>");
    dir.WriteFile("a.htm", "<html><body>mark-a</body></html>");
    dir.WriteFile("b.htm", "<html><body>mark-b<iframe src='c.htm'></iframe></body></html>");
    dir.WriteFile("c.htm", "<html><body>mark-c</body></html>");
    dir.WriteFile("top.htm",
                  "<html><frameset cols='*,*,*'><frame src='b.htm'><frame src='plain.htm'>"
                  "<frame src='iframes.htm'></frameset><!-- mark-top --></html>");
    struct Case {
        const char* start;
        std::vector<std::pair<std::string, std::string>> frames;  // key, file
    } cases[] = {
        {"plain.htm", {{"0", "plain.htm"}}},
        {"iframes.htm",
         {{"0", "iframes.htm"}, {"0.0", "a.htm"}, {"0.1", "b.htm"}, {"0.1.0", "c.htm"}}},
        {"top.htm",
         {{"0", "top.htm"},
          {"0.0", "b.htm"},
          {"0.0.0", "c.htm"},
          {"0.1", "plain.htm"},
          {"0.2", "iframes.htm"},
          {"0.2.0", "a.htm"},
          {"0.2.1", "b.htm"},
          {"0.2.1.0", "c.htm"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<DumpedDocument> documents = Collect(dir, c.start);
        ASSERT_EQ(documents.size(), c.frames.size());
        for (size_t i = 0; i < documents.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(snapvue::WideToUtf8(documents[i].frame), c.frames[i].first);
            std::string url = snapvue::WideToUtf8(documents[i].url);
            // Only the file name is compared, since the temporary folder differs between runs.
            EXPECT_TRUE(url.ends_with("/" + c.frames[i].second)) << url;
            std::string html = snapvue::WideToUtf8(documents[i].html);
            // The dumped HTML comes back with upper-case outer tags, so the check is for "<HTML"
            // and "</HTML>" rather than the lower-case source.
            EXPECT_TRUE(html.starts_with("<HTML") && html.ends_with("</HTML>")) << html;
            std::string page = c.frames[i].second;
            // The marker comes from the file name up to its first dot: "plain.htm" gives
            // "mark-plain". top.htm carries its marker only in a comment after the frameset, so
            // this also shows that comments survive the dump.
            std::string marker = "mark-" + page.substr(0, page.find('.'));
            EXPECT_NE(html.find(marker), std::string::npos) << html;
        }
    }
}

// Each collector refuses a null browser or viewer with E_POINTER and leaves the output vector
// untouched.
TEST(DocumentDumpArguments, NullArgumentsAreRefused) {
    std::vector<DumpedDocument> documents;
    EXPECT_EQ(snapvue::tool::CollectDocuments(nullptr, &documents), E_POINTER);
    EXPECT_EQ(snapvue::tool::CollectBrowserDocuments(nullptr, &documents), E_POINTER);
    EXPECT_EQ(snapvue::tool::CollectViewerDocuments(nullptr, &documents), E_POINTER);
    EXPECT_TRUE(documents.empty());
}

}  // namespace
