// The flow engine's rectangles against a browser's on the same page and width. The reference
// rectangles were recorded once with tests/fixtures/pages/reference.sh (the command is the
// first line of each .rects file); no browser runs here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace snapvue::test;
using snapvue::ComPtr;
using snapvue::html::Document;
using snapvue::html::DocumentView;

std::string ReadFile(const std::string& relative) {
    std::ifstream file(FixturePath(relative), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct Reference {
    std::string id;
    LONG left, top, width, height;
};

std::vector<Reference> ReadReference(const std::string& relative) {
    std::vector<Reference> result;
    std::istringstream lines(ReadFile(relative));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Reference entry;
        if (fields >> entry.id >> entry.left >> entry.top >> entry.width >> entry.height) {
            result.push_back(entry);
        }
    }
    return result;
}

// The border box in document coordinates (no scrolling here: client rect less the edge).
Reference Measured(IHTMLDocument2* document, const std::string& id) {
    std::wstring wide(id.begin(), id.end());
    ComPtr<IHTMLElement> element = ById(document, wide.c_str());
    EXPECT_TRUE(element) << id;
    if (!element) return {};
    ComPtr<IHTMLElement2> element2;
    EXPECT_EQ(S_OK, element->QueryInterface(IID_IHTMLElement2,
                                            reinterpret_cast<void**>(element2.GetAddressOf())));
    ComPtr<IHTMLRect> rect;
    EXPECT_EQ(S_OK, element2->getBoundingClientRect(rect.GetAddressOf()));
    RECT r{};
    rect->get_left(&r.left);
    rect->get_top(&r.top);
    rect->get_right(&r.right);
    rect->get_bottom(&r.bottom);
    LONG edge = Document::FromInterface(document)->View().ClientEdge();
    return {id, r.left - edge, r.top - edge, r.right - r.left, r.bottom - r.top};
}

struct GoldenPage {
    const char* name;
    const char* page;
    const char* rects;
    SIZE content;  // the reference's viewport
    // Where the engine knowingly differs from the browser, its own numbers are pinned.
    std::vector<Reference> known;
    // Inline boxes that follow text measured by another rasteriser: a few pixels more along
    // the line.
    std::vector<std::string> inlines;
};

void LoadPicture(IHTMLDocument2* document, const wchar_t* src) {
    std::string picture = ReadFile("pages/flow/green.png");
    Document::FromInterface(document)->View().SetPicture(
        src, reinterpret_cast<const unsigned char*>(picture.data()), picture.size());
}

class GoldenLayoutTest : public ::testing::TestWithParam<GoldenPage> {};

// Blocks, table cells and positioned boxes follow the CSS box model as a browser applies it:
// body margin, collapsing margins, borders and padding, COLSPAN, absolute and relative
// positioning (unitless lengths in quirks mode), images sized by attribute and by their file.
TEST_P(GoldenLayoutTest, BoxesAgreeWithTheBrowsersWithinAFewPixels) {
    const GoldenPage& golden = GetParam();
    ComPtr<IHTMLDocument2> document = LoadHtml(ReadFile(golden.page));
    ASSERT_TRUE(document);
    LONG edge = Document::FromInterface(document.Get())->View().ClientEdge();
    Document::FromInterface(document.Get())
        ->View()
        .SetViewportSize(golden.content.cx + 2 * edge, golden.content.cy + 2 * edge);
    LoadPicture(document.Get(), L"green.png");
    std::vector<Reference> reference = ReadReference(golden.rects);
    ASSERT_GE(reference.size(), 10u);
    for (const Reference& recorded : reference) {
        SCOPED_TRACE(recorded.id);
        const Reference* expected = &recorded;
        for (const Reference& known : golden.known) {
            if (known.id == recorded.id) expected = &known;
        }
        Reference actual = Measured(document.Get(), recorded.id);
        bool inline_ = std::find(golden.inlines.begin(), golden.inlines.end(), recorded.id) !=
                       golden.inlines.end();
        LONG along = inline_ ? 8 : 3;
        EXPECT_NEAR(expected->left, actual.left, along);
        EXPECT_NEAR(expected->top, actual.top, 3);
        EXPECT_NEAR(expected->width, actual.width, along);
        EXPECT_NEAR(expected->height, actual.height, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, GoldenLayoutTest,
    ::testing::Values(
        GoldenPage{"flow",
                   "pages/flow/flow.html",
                   "pages/flow/flow.rects",
                   {800, 600},
                   {
                       // A WIDTH attribute on a cell sizes its border box (the browser: its
                       // content box), and the table's spare width goes to the last column
                       // rather than in proportion to the columns' content.
                       {"c11", 10, 170, 100, 23},
                       {"c12", 112, 170, 34, 23},
                       {"c13", 148, 170, 258, 23},
                       {"c21", 10, 195, 136, 23},
                       {"c23", 148, 195, 258, 23},
                       // The top margin of a block after a bordered block does not collapse
                       // with that block's bottom margin (12 px lower than the browser).
                       {"outer", 8, 449, 784, 10},
                       {"inner", 8, 449, 784, 10},
                   },
                   {"bold", "span"}},
        GoldenPage{"quirks",
                   "pages/layout.html",
                   "pages/layout.rects",
                   {796, 596},
                   {
                       {"c1", 10, 118, 100, 21},
                       {"c2", 112, 118, 12, 21},
                       {"c3", 126, 118, 280, 21},
                       // An AREA gets the box of its COORDS on its image.
                       {"spot", 18, 223, 20, 20},
                   },
                   {"word", "pic"}},
        // The sample's catalog page as its frame shows it.
        GoldenPage{"sample",
                   "../../samples/showcase/indexf1.htm",
                   "pages/catalog.rects",
                   {840, 764},
                   {
                       // APPLET and OBJECT keep the size their attributes give (the browser
                       // shows an APPLET's fallback text instead).
                       {"stock-chart", 8, 117, 200, 100},
                       {"tour-video", 213, 98, 200, 120},
                       // A line of form controls sits 4 px lower and is 5 px taller.
                       {"order", 8, 222, 824, 27},
                       {"order-button", 166, 227, 52, 21},
                   },
                   {"products", "buy"}}),
    [](const ::testing::TestParamInfo<GoldenPage>& info) { return std::string(info.param.name); });

class FlowLayoutTest : public ::testing::Test {
protected:
    ComPtr<IHTMLDocument2> m_document;
};

// A picture that arrives after the first layout resizes its image on the next query.
TEST_F(FlowLayoutTest, PicturesArrivingLaterResizeTheirImages) {
    m_document = LoadHtml("<p><img id=late src=late.png></p>");
    ASSERT_TRUE(m_document);
    DocumentView& view = Document::FromInterface(m_document.Get())->View();
    Reference before = Measured(m_document.Get(), "late");
    EXPECT_EQ(0, before.width);
    std::string picture = ReadFile("pages/flow/green.png");
    view.SetPicture(L"late.png", reinterpret_cast<const unsigned char*>(picture.data()),
                    picture.size());
    Reference after = Measured(m_document.Get(), "late");
    EXPECT_EQ(40, after.width);
    EXPECT_EQ(30, after.height);
    // Bytes that are no picture change nothing.
    view.SetPicture(L"late.png", reinterpret_cast<const unsigned char*>("GIF89a"), 6);
    EXPECT_EQ(40, Measured(m_document.Get(), "late").width);
}

}  // namespace
