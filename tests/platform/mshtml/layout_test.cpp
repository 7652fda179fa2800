/*
 * Checks the geometry the layout engine derives for loaded pages: offsets and offset parents,
 * client and scroll sizes, scrolling, hit testing, geometry after edits, frame and frameset
 * rectangles, and the bound on nesting in deep pages. Pages come from fixture files or inline
 * markup through LoadHtml. Each test sets the viewport size through the document's DocumentView
 * and then reads geometry back over the COM interfaces. Helpers print rectangles as
 * "left,top,right,bottom" text and name elements by id or tag, so that a failure shows every value
 * at once.
 */
#include "platform/mshtml/layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/mshtml/document_view.h"
#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;
using snapvue::html::Document;
using snapvue::html::DocumentView;

// Reads a fixture page as raw bytes, so the parser sees the file's own encoding and line endings
// unchanged.
std::string ReadFixture(const std::string& name) {
    std::ifstream file(FixturePath("pages/" + name), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Reaches the engine-side view behind a COM document pointer; the viewport size, client edge and
// frame viewports are set and read only through it.
DocumentView& ViewOf(IHTMLDocument2* document) {
    return Document::FromInterface(document)->View();
}

RECT ClientRect(IHTMLElement* element) {
    ComPtr<IHTMLElement2> element2;
    EXPECT_EQ(S_OK, element->QueryInterface(IID_IHTMLElement2,
                                            reinterpret_cast<void**>(element2.GetAddressOf())));
    ComPtr<IHTMLRect> rect;
    EXPECT_EQ(S_OK, element2->getBoundingClientRect(rect.GetAddressOf()));
    // Each field starts at -1, so a getter that returns S_OK without writing shows up as a wrong
    // coordinate rather than as zero.
    RECT result{-1, -1, -1, -1};
    EXPECT_EQ(S_OK, rect->get_left(&result.left));
    EXPECT_EQ(S_OK, rect->get_top(&result.top));
    EXPECT_EQ(S_OK, rect->get_right(&result.right));
    EXPECT_EQ(S_OK, rect->get_bottom(&result.bottom));
    return result;
}

// Joins the four edges as "left,top,right,bottom", the form in which the expectations below are
// written.
std::string Text(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

struct RectCase {
    const wchar_t* id;
    RECT rect;  // client coordinates
};

// Compares the bounding client rectangle of each listed element; SCOPED_TRACE tags a failure with
// the id, and a missing element stops the test at that case.
void ExpectRects(IHTMLDocument2* document, const RectCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(Narrow(cases[i].id));
        ComPtr<IHTMLElement> element = ById(document, cases[i].id);
        ASSERT_TRUE(element);
        EXPECT_EQ(Text(cases[i].rect), Text(ClientRect(element.Get())));
    }
}

// Calls one IHTMLElement getter through a member pointer; the -12345 start value makes a getter
// that leaves its output unwritten fail the comparison.
LONG Metric(IHTMLElement* element, HRESULT (STDMETHODCALLTYPE IHTMLElement::*get)(LONG*)) {
    LONG value = -12345;
    EXPECT_EQ(S_OK, (element->*get)(&value));
    return value;
}

// Works like Metric for IHTMLElement2 getters, querying that interface first.
LONG Metric2(IHTMLElement* element, HRESULT (STDMETHODCALLTYPE IHTMLElement2::*get)(LONG*)) {
    ComPtr<IHTMLElement2> element2;
    EXPECT_EQ(S_OK, element->QueryInterface(IID_IHTMLElement2,
                                            reinterpret_cast<void**>(element2.GetAddressOf())));
    LONG value = -12345;
    EXPECT_EQ(S_OK, (element2.Get()->*get)(&value));
    return value;
}

// Names an element for comparison: its id, else its tag name (so the body reads "BODY"), and
// "<null>" when no element came back.
std::wstring IdOf(IHTMLElement* element) {
    if (element == nullptr) return L"<null>";
    Bstr id;
    EXPECT_EQ(S_OK, element->get_id(id.Out()));
    return id.Length() > 0 ? id.ToWstring() : TagName(element);
}

// Reports what elementFromPoint finds at a point in client coordinates, named the way IdOf names
// it.
std::wstring HitAt(IHTMLDocument2* document, LONG x, LONG y) {
    ComPtr<IHTMLElement> hit;
    EXPECT_EQ(S_OK, document->elementFromPoint(x, y, hit.GetAddressOf()));
    return IdOf(hit.Get());
}

class LayoutPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture starts from layout.html in an 800 by 600 viewport, and the
        // expected numbers below assume that size.
        m_document = LoadHtml(ReadFixture("layout.html"));
        ASSERT_TRUE(m_document);
        ViewOf(m_document.Get()).SetViewportSize(800, 600);
    }

    ComPtr<IHTMLDocument2> m_document;
};

// The page's rectangles are checked against a browser's in flow_layout_test.cpp; these tests
// pin what is derived from them: offsets, client and scroll sizes, scrolling and hits.

TEST_F(LayoutPageTest, OffsetsAreRelativeToTheOffsetParent) {
    struct Case {
        const wchar_t* id;
        const wchar_t* parent;
        LONG left, top, width, height;
    } cases[] = {
        // The body's margin collapses with the header's: both start 10 px down. Children of
        // BODY count their offsets from the document's origin, as in browsers.
        {L"header", L"BODY", 18, 10, 760, 40}, {L"word", L"BODY", 56, 81, 47, 19},
        {L"c2", L"grid", 104, 2, 12, 21},      {L"row", L"grid", 2, 2, 396, 21},
        {L"inabs", L"abs", 0, 0, 20, 19},      {L"abs", L"BODY", 510, 310, 60, 20},
        {L"hidden", L"<null>", 0, 0, 0, 0},    {L"narrow", L"BODY", 18, 151, 80, 57},
    };
    // Each case checks the offset parent by name, then offsetLeft, offsetTop, offsetWidth and
    // offsetHeight; the hidden element expects no parent and all four values at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        ComPtr<IHTMLElement> element = ById(m_document.Get(), c.id);
        ASSERT_TRUE(element);
        ComPtr<IHTMLElement> parent;
        ASSERT_EQ(S_OK, element->get_offsetParent(parent.GetAddressOf()));
        EXPECT_EQ(c.parent, IdOf(parent.Get()));
        EXPECT_EQ(c.left, Metric(element.Get(), &IHTMLElement::get_offsetLeft));
        EXPECT_EQ(c.top, Metric(element.Get(), &IHTMLElement::get_offsetTop));
        EXPECT_EQ(c.width, Metric(element.Get(), &IHTMLElement::get_offsetWidth));
        EXPECT_EQ(c.height, Metric(element.Get(), &IHTMLElement::get_offsetHeight));
    }
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, m_document->get_body(body.GetAddressOf()));
    ComPtr<IHTMLElement> none;
    // The body itself has no offset parent, and a null output pointer is refused with E_POINTER
    // rather than written through.
    ASSERT_EQ(S_OK, body->get_offsetParent(none.GetAddressOf()));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, body->get_offsetLeft(nullptr));
}

TEST_F(LayoutPageTest, ClientAndScrollSizes) {
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, m_document->get_body(body.GetAddressOf()));
    struct Case {
        const wchar_t* id;  // null: the body
        LONG clientWidth, clientHeight, scrollWidth, scrollHeight;
    } cases[] = {
        {nullptr, 796, 596, 796, 596}, {L"narrow", 80, 57, 80, 57},
        {L"word", 0, 0, 47, 19},  // inline text has no client area
        {L"pic", 50, 30, 50, 30},      {L"abs", 60, 20, 60, 20},
    };
    // A null id stands for the body, whose client area is the viewport less the 2 px client edge
    // on each side: 800 - 4 = 796 and 600 - 4 = 596.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id != nullptr ? Narrow(c.id) : "body");
        ComPtr<IHTMLElement> element = c.id != nullptr ? ById(m_document.Get(), c.id) : body;
        ASSERT_TRUE(element);
        EXPECT_EQ(c.clientWidth, Metric2(element.Get(), &IHTMLElement2::get_clientWidth));
        EXPECT_EQ(c.clientHeight, Metric2(element.Get(), &IHTMLElement2::get_clientHeight));
        EXPECT_EQ(c.scrollWidth, Metric2(element.Get(), &IHTMLElement2::get_scrollWidth));
        EXPECT_EQ(c.scrollHeight, Metric2(element.Get(), &IHTMLElement2::get_scrollHeight));
    }

    // A smaller window: the absolute box now reaches past the client area.
    ViewOf(m_document.Get()).SetViewportSize(400, 200);
    // At 400 by 200 the client area shrinks to 396 by 196, while the scroll size keeps the page's
    // extent set by the absolute box, so the scroll size now exceeds the client size.
    EXPECT_EQ(396, Metric2(body.Get(), &IHTMLElement2::get_clientWidth));
    EXPECT_EQ(196, Metric2(body.Get(), &IHTMLElement2::get_clientHeight));
    EXPECT_EQ(580, Metric2(body.Get(), &IHTMLElement2::get_scrollWidth));
    EXPECT_EQ(340, Metric2(body.Get(), &IHTMLElement2::get_scrollHeight));
}

TEST_F(LayoutPageTest, ScrollingShiftsClientRectanglesAndHits) {
    // At 400 by 200 the page can scroll. The largest positions are scrollWidth - clientWidth = 580
    // - 396 = 184 and scrollHeight - clientHeight = 340 - 196 = 144, which is where the over-large
    // and exact requests end up.
    ViewOf(m_document.Get()).SetViewportSize(400, 200);
    ComPtr<IHTMLWindow2> window;
    ASSERT_EQ(S_OK, m_document->get_parentWindow(window.GetAddressOf()));
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, m_document->get_body(body.GetAddressOf()));
    struct Case {
        LONG x, y;           // asked
        LONG left, top;      // scroll position after clamping
        const char* header;  // header's client rectangle
        const wchar_t* hitAt20x20;
    } cases[] = {
        {0, 100, 0, 100, "20,-88,380,-48", L"c1"},
        {1000, 1000, 184, 144, "-164,-132,196,-92", L"BODY"},
        {-5, 30, 0, 30, "20,-18,380,22", L"header"},
        {498, 290, 184, 144, "-164,-132,196,-92", L"BODY"},
    };
    // In the first case the header's top of 10 plus the 2 px edge is 12, and a scroll of 100 puts
    // it at 12 - 100 = -88; in the third case the negative x clamps to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // scrollTo on the window moves the document, and the body's scrollLeft and scrollTop
        // report the clamped position.
        ASSERT_EQ(S_OK, window->scrollTo(c.x, c.y));
        EXPECT_EQ(c.left, Metric2(body.Get(), &IHTMLElement2::get_scrollLeft));
        EXPECT_EQ(c.top, Metric2(body.Get(), &IHTMLElement2::get_scrollTop));
        EXPECT_EQ(c.header, Text(ClientRect(ById(m_document.Get(), L"header").Get())));
        EXPECT_EQ(c.hitAt20x20, HitAt(m_document.Get(), 20, 20));
    }
    // The body's scroll properties scroll the document too; other elements ignore puts.
    ComPtr<IHTMLElement2> body2;
    ASSERT_EQ(S_OK, body.As(&body2));
    // Scrolling through the body moves the header too: left 20 and top 10 take it from 20,12 to
    // 0,2.
    ASSERT_EQ(S_OK, body2->put_scrollTop(10));
    ASSERT_EQ(S_OK, body2->put_scrollLeft(20));
    EXPECT_EQ("0,2,360,42", Text(ClientRect(ById(m_document.Get(), L"header").Get())));
    ComPtr<IHTMLElement2> narrow;
    ASSERT_EQ(S_OK, ById(m_document.Get(), L"narrow").As(&narrow));
    // put_scrollTop on any other element returns S_OK, yet neither that element nor the document
    // moves.
    ASSERT_EQ(S_OK, narrow->put_scrollTop(5));
    EXPECT_EQ(0, Metric2(ById(m_document.Get(), L"narrow").Get(), &IHTMLElement2::get_scrollTop));
    EXPECT_EQ(10, Metric2(body.Get(), &IHTMLElement2::get_scrollTop));
}

TEST_F(LayoutPageTest, ElementFromPoint) {
    struct Case {
        LONG x, y;
        const wchar_t* id;
    } cases[] = {
        {25, 15, L"cover"},  // absolute box above the flow that comes later
        {40, 30, L"header"},  {60, 90, L"word"},   {120, 75, L"pic"},
        {400, 75, L"para"},   {118, 125, L"c2"},   {515, 315, L"inabs"},
        {560, 325, L"abs"},   {25, 230, L"spot"},   // an area lies above its image
        {45, 255, L"mapped"}, {700, 200, L"BODY"},  // the body's content
        {700, 500, L"BODY"},                        // below it: still the body
        {1, 1, L"BODY"},                            // the client edge
        {900, 10, L"<null>"}, {10, -1, L"<null>"},
    };
    // Points are client coordinates of the 800 by 600 viewport. Points past its right side or
    // above its top hit nothing, while a point inside it that misses every other box hits the
    // body.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.id, HitAt(m_document.Get(), c.x, c.y));
    }
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, m_document->elementFromPoint(1, 1, nullptr));
}

TEST_F(LayoutPageTest, GeometryFollowsEdits) {
    ComPtr<IHTMLElement> header = ById(m_document.Get(), L"header");
    // Replacing the 40 px header with a 100 px block moves the content below it down, and the new
    // element is what is hit where the header was.
    ASSERT_EQ(S_OK,
              header->put_outerHTML(Bstr(L"<div id=tall style='height:100px'>x</div>").Get()));
    EXPECT_EQ("10,128,790,162", Text(ClientRect(ById(m_document.Get(), L"para").Get())));
    EXPECT_EQ(L"tall", HitAt(m_document.Get(), 40, 60));

    // display:none through the style object takes the paragraph out.
    ComPtr<IHTMLStyle> style;
    ASSERT_EQ(S_OK, ById(m_document.Get(), L"para")->get_style(style.GetAddressOf()));
    // The display change made through the style object shows on the next geometry read, with no
    // separate layout call.
    ASSERT_EQ(S_OK, style->put_display(Bstr(L"none").Get()));
    EXPECT_EQ("10,122,410,147", Text(ClientRect(ById(m_document.Get(), L"grid").Get())));
    // An element inside a display:none subtree reports an all-zero rectangle.
    EXPECT_EQ("0,0,0,0", Text(ClientRect(ById(m_document.Get(), L"word").Get())));

    // A removed element that is still referenced has no geometry.
    EXPECT_EQ("0,0,0,0", Text(ClientRect(header.Get())));
    EXPECT_EQ(0, Metric(header.Get(), &IHTMLElement::get_offsetHeight));
}

// One golden page: the markup, or "file:" followed by a fixture name; the viewport to lay it out
// in; and the client rectangles expected for each id.
struct PageCase {
    const char* name;
    const char* markup;
    SIZE viewport;
    std::vector<RectCase> rects;
};

// Each instance lays out one PageCase and checks its rectangles.
class LayoutGoldenTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(LayoutGoldenTest, Rectangles) {
    const PageCase& page = GetParam();
    std::string markup = page.markup;
    // rfind from position 0 matches only at the start, so this tests for the "file:" prefix and
    // drops its five characters.
    if (markup.rfind("file:", 0) == 0) markup = ReadFixture(markup.substr(5));
    ComPtr<IHTMLDocument2> document = LoadHtml(markup);
    ASSERT_TRUE(document);
    // The viewport sets the containing widths: in percent_and_style_sizes, 804 minus 4 px of edge
    // and 16 px of body margin leaves 784, so 50% is 392 (right edge 402) and 25% is 196 (right
    // edge 206).
    ViewOf(document.Get()).SetViewportSize(page.viewport.cx, page.viewport.cy);
    // In iframe_viewport, WIDTH 200 plus a 2 px border on each side is 204, so f spans 40 to 244;
    // g's 304 by 154 include the same border.
    ExpectRects(document.Get(), page.rects.data(), page.rects.size());
}

// Frameset numbers: rows of 100 and 20% of 600 take 100 and 120 px, and the remaining 380 splits
// one to two between * and 2*, giving edges at 220, 346 and 600; the fifth frame has no row and
// gets an empty rectangle. 25% of 400 makes a 100 px column, and rows of 400 and 400 overflow 600,
// so the second row is cut to 200 px and the third row starts and ends at 600.
INSTANTIATE_TEST_SUITE_P(
    Pages, LayoutGoldenTest,
    ::testing::Values(
        // Framesets have no client edge; cols 30% and *, then rows 50% 50% in the second.
        PageCase{
            "nested_frameset", "file:frameset.html", {800, 600}, {{L"outer", {0, 0, 800, 600}}}},
        PageCase{"frameset_sizes",
                 "<frameset rows='100,20%,*,2*'><frame id=a><frame id=b><frame id=c>"
                 "<frame id=d><frame id=extra></frameset>",
                 {300, 600},
                 {{L"a", {0, 0, 300, 100}},
                  {L"b", {0, 100, 300, 220}},
                  {L"c", {0, 220, 300, 346}},
                  {L"d", {0, 346, 300, 600}},
                  {L"extra", {0, 0, 0, 0}}}},
        PageCase{"frameset_without_shares",
                 "<frameset cols='50,50'><frame id=a><frame id=b></frameset>",
                 {800, 600},
                 {{L"a", {0, 0, 50, 600}}, {L"b", {50, 0, 800, 600}}}},
        PageCase{"frameset_overflow",
                 "<frameset rows='400,400,*' cols='25%,*'><frame id=a><frame id=b><frame id=c>"
                 "<frame id=d><frame id=e><frame id=f></frameset>",
                 {400, 600},
                 {{L"a", {0, 0, 100, 400}},
                  {L"b", {100, 0, 400, 400}},
                  {L"c", {0, 400, 100, 600}},
                  {L"f", {100, 600, 400, 600}}}},
        // An inline frame sits on the line after the text (its WIDTH and HEIGHT size its
        // content box, inside a 2 px border); BR ends the line.
        PageCase{"iframe_viewport",
                 "<body>text<iframe id=f width=200 height=100></iframe><br>"
                 "<iframe id=g></iframe></body>",
                 {800, 600},
                 {{L"f", {40, 10, 244, 114}}, {L"g", {10, 118, 314, 272}}}},
        // Form controls and embedded objects have default sizes; an image without a picture
        // has none; a hidden input no box.
        PageCase{"replaced_defaults",
                 "<body><img id=i><input id=t><input id=c type=checkbox><input type=hidden "
                 "id=h><button id=b>OK</button><object id=o></object></body>",
                 {1000, 600},
                 {{L"i", {10, 160, 10, 160}},
                  {L"t", {10, 136, 168, 160}},
                  {L"c", {172, 142, 187, 157}},
                  {L"h", {0, 0, 0, 0}},
                  {L"b", {190, 145, 225, 166}},
                  {L"o", {225, 10, 375, 160}}}},
        PageCase{"wrapping_and_breaks",
                 "<body><div id=d style='width:100px'><span id=s>one two three four</span>"
                 "<br id=br>x</div><div id=empty><span id=e></span></div></body>",
                 {800, 600},
                 {{L"d", {10, 10, 110, 67}},  // "one two" / "three four" / "x"
                  {L"s", {10, 10, 91, 48}},
                  {L"br", {10, 48, 110, 48}},
                  {L"e", {10, 67, 10, 67}},
                  {L"empty", {10, 67, 790, 67}}}},
        // Percent widths are of the containing block; a percent height of a block in a body
        // of automatic height counts as automatic (no height without content).
        PageCase{"percent_and_style_sizes",
                 "<body><div id=half style='width:50%;height:10%'></div>"
                 "<img id=wide width='25%' style='height:7px'></body>",
                 {804, 604},
                 {{L"half", {10, 10, 402, 10}}, {L"wide", {10, 18, 206, 25}}}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A captured page may nest without end: the parser keeps every element, in document order, but
// nests them only so deep (deeper ones join the parent of the element at the limit, as in
// browsers), so that layout and every walk of the tree stay within the stack.
std::string NestedPage(int depth) {
    // Builds depth nested DIVs around one span with id deep, closes them all, then adds a
    // paragraph after them.
    std::string markup = "<html><body>";
    for (int i = 0; i < depth; ++i) markup += "<div>";
    markup += "<span id=deep>deep</span>";
    for (int i = 0; i < depth; ++i) markup += "</div>";
    return markup + "<p id=after>after</p></body></html>";
}

TEST(LayoutDeepPageTest, NestingIsBoundedAndOrderKept) {
    constexpr int kDepth = 20000;
    ComPtr<IHTMLDocument2> document = LoadHtml(NestedPage(kDepth));
    ASSERT_TRUE(document);
    // Every DIV is kept, however deep the markup goes.
    EXPECT_EQ(kDepth, Length(Tags(All(document.Get()).Get(), L"DIV").Get()));
    ComPtr<IHTMLElement> deep = ById(document.Get(), L"deep");
    ASSERT_TRUE(deep);
    int ancestors = 0;
    // Counts the ancestors by following parentElement until it returns none; 512 shows that the
    // tree depth is capped and that the span hangs at the limit, not at its depth in the markup.
    for (ComPtr<IHTMLElement> at = deep; at;) {
        ComPtr<IHTMLElement> parent;
        ASSERT_EQ(S_OK, at->get_parentElement(parent.GetAddressOf()));
        at = parent;
        ++ancestors;
    }
    EXPECT_EQ(ancestors, 512);
    LONG deepIndex = -1, afterIndex = -1;
    ASSERT_EQ(S_OK, deep->get_sourceIndex(&deepIndex));
    ComPtr<IHTMLElement> after = ById(document.Get(), L"after");
    ASSERT_TRUE(after);
    ASSERT_EQ(S_OK, after->get_sourceIndex(&afterIndex));
    // sourceIndex follows document order: HTML, HEAD and BODY take 0 to 2 and the DIVs take 3 to
    // kDepth + 2, so the span is kDepth + 3 and the paragraph comes right after it.
    EXPECT_EQ(deepIndex, kDepth + 3);  // HTML, HEAD, BODY and the DIVs come first
    EXPECT_EQ(afterIndex, deepIndex + 1);
}

TEST(LayoutDeepPageTest, ElementsPastTheLimitAreLaidOut) {
    // At 600 levels the span lies past the 512 limit, yet the paragraph must still get a box below
    // the span's line.
    ComPtr<IHTMLDocument2> document = LoadHtml(NestedPage(600));
    ASSERT_TRUE(document);
    ViewOf(document.Get()).SetViewportSize(800, 600);
    ComPtr<IHTMLElement> after = ById(document.Get(), L"after");
    ASSERT_TRUE(after);
    // The text of the deepest element sits in a line of its own above the paragraph.
    RECT paragraph = ClientRect(after.Get());
    // A top beyond 20 px means the span's text took a line above the paragraph, and a positive
    // height means the paragraph itself was laid out.
    EXPECT_GT(paragraph.top, 20) << Text(paragraph);
    EXPECT_GT(paragraph.bottom, paragraph.top) << Text(paragraph);
}

TEST(LayoutFramesTest, FrameViewportsAndHits) {
    // frameset.html splits 800 px into columns of 30% (240 px) and the rest, and the second column
    // into two 50% rows of 300 px, which gives the three expected rectangles.
    ComPtr<IHTMLDocument2> document = LoadHtml(ReadFixture("frameset.html"));
    DocumentView& view = ViewOf(document.Get());
    view.SetViewportSize(800, 600);
    ComPtr<IHTMLElementCollection> frames = Tags(All(document.Get()).Get(), L"FRAME");
    ASSERT_EQ(3, Length(frames.Get()));
    const char* expected[] = {"0,0,240,600", "240,0,800,300", "240,300,800,600"};
    for (LONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IHTMLElement> frame = ItemAt(frames.Get(), i);
        RECT rect{};
        // FrameViewport takes the engine element behind the COM element, reached through
        // TreeNodeOf.
        ASSERT_TRUE(view.FrameViewport(
            static_cast<snapvue::html::Element*>(snapvue::html::TreeNodeOf(frame.Get())), &rect));
        EXPECT_EQ(expected[i], Text(rect));
        // The frame element is what is hit inside its viewport.
        ComPtr<IHTMLElement> hit;
        ASSERT_EQ(S_OK,
                  document->elementFromPoint(rect.left + 5, rect.top + 5, hit.GetAddressOf()));
        // Hit and frame are compared by source index, which tells elements apart whatever their
        // ids.
        EXPECT_EQ(SourceIndex(frame.Get()), SourceIndex(hit.Get()));
    }
    // FrameViewport returns false for a null element and for one that is not a frame (outer is the
    // frameset), and leaves the output rectangle as it was.
    RECT untouched{1, 2, 3, 4};
    EXPECT_FALSE(view.FrameViewport(nullptr, &untouched));
    EXPECT_FALSE(view.FrameViewport(static_cast<snapvue::html::Element*>(snapvue::html::TreeNodeOf(
                                        ById(document.Get(), L"outer").Get())),
                                    &untouched));
    EXPECT_EQ("1,2,3,4", Text(untouched));
}

TEST(LayoutFramesTest, ClientEdgeCanBeSet) {
    ComPtr<IHTMLDocument2> document = LoadHtml("<body><div id=d style='height:10px'></div></body>");
    DocumentView& view = ViewOf(document.Get());
    view.SetViewportSize(100, 100);
    // The default client edge is 2 px; with 8 px body margins the div spans 10 to 90 across a 100
    // px viewport.
    EXPECT_EQ(2, view.ClientEdge());
    EXPECT_EQ("10,10,90,20", Text(ClientRect(ById(document.Get(), L"d").Get())));
    view.SetClientEdge(0);
    // With no edge, only the 8 px margins remain, giving 8 to 92.
    EXPECT_EQ("8,8,92,18", Text(ClientRect(ById(document.Get(), L"d").Get())));
    // A negative edge is stored as 0.
    view.SetClientEdge(-3);
    EXPECT_EQ(0, view.ClientEdge());
}

}  // namespace
