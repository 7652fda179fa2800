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

std::string ReadFixture(const std::string& name) {
    std::ifstream file(FixturePath("pages/" + name), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

DocumentView& ViewOf(IHTMLDocument2* document) {
    return Document::FromInterface(document)->View();
}

RECT ClientRect(IHTMLElement* element) {
    ComPtr<IHTMLElement2> element2;
    EXPECT_EQ(S_OK, element->QueryInterface(IID_IHTMLElement2,
                                            reinterpret_cast<void**>(element2.GetAddressOf())));
    ComPtr<IHTMLRect> rect;
    EXPECT_EQ(S_OK, element2->getBoundingClientRect(rect.GetAddressOf()));
    RECT result{-1, -1, -1, -1};
    EXPECT_EQ(S_OK, rect->get_left(&result.left));
    EXPECT_EQ(S_OK, rect->get_top(&result.top));
    EXPECT_EQ(S_OK, rect->get_right(&result.right));
    EXPECT_EQ(S_OK, rect->get_bottom(&result.bottom));
    return result;
}

std::string Text(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

struct RectCase {
    const wchar_t* id;
    RECT rect;  // client coordinates
};

void ExpectRects(IHTMLDocument2* document, const RectCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(Narrow(cases[i].id));
        ComPtr<IHTMLElement> element = ById(document, cases[i].id);
        ASSERT_TRUE(element);
        EXPECT_EQ(Text(cases[i].rect), Text(ClientRect(element.Get())));
    }
}

LONG Metric(IHTMLElement* element, HRESULT (STDMETHODCALLTYPE IHTMLElement::*get)(LONG*)) {
    LONG value = -12345;
    EXPECT_EQ(S_OK, (element->*get)(&value));
    return value;
}

LONG Metric2(IHTMLElement* element, HRESULT (STDMETHODCALLTYPE IHTMLElement2::*get)(LONG*)) {
    ComPtr<IHTMLElement2> element2;
    EXPECT_EQ(S_OK, element->QueryInterface(IID_IHTMLElement2,
                                            reinterpret_cast<void**>(element2.GetAddressOf())));
    LONG value = -12345;
    EXPECT_EQ(S_OK, (element2.Get()->*get)(&value));
    return value;
}

std::wstring IdOf(IHTMLElement* element) {
    if (element == nullptr) return L"<null>";
    Bstr id;
    EXPECT_EQ(S_OK, element->get_id(id.Out()));
    return id.Length() > 0 ? id.ToWstring() : TagName(element);
}

std::wstring HitAt(IHTMLDocument2* document, LONG x, LONG y) {
    ComPtr<IHTMLElement> hit;
    EXPECT_EQ(S_OK, document->elementFromPoint(x, y, hit.GetAddressOf()));
    return IdOf(hit.Get());
}

class LayoutPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_document = LoadHtml(ReadFixture("layout.html"));
        ASSERT_TRUE(m_document);
        ViewOf(m_document.Get()).SetViewportSize(800, 600);
    }

    ComPtr<IHTMLDocument2> m_document;
};

TEST_F(LayoutPageTest, ElementRectanglesFollowTheRules) {
    const RectCase cases[] = {
        {L"cover", {2, 2, 32, 12}},       {L"header", {2, 2, 798, 42}},
        {L"para", {2, 42, 798, 72}},      {L"word", {50, 42, 90, 58}},
        {L"pic", {98, 42, 148, 72}},      {L"hidden", {0, 0, 0, 0}},
        {L"inner", {0, 0, 0, 0}},         {L"grid", {2, 72, 402, 88}},
        {L"row", {2, 72, 402, 88}},       {L"c1", {2, 72, 102, 88}},
        {L"c2", {102, 72, 252, 88}},      {L"c3", {252, 72, 402, 88}},
        {L"narrow", {2, 88, 82, 120}},    {L"abs", {502, 302, 562, 322}},
        {L"inabs", {502, 302, 518, 318}}, {L"mapped", {2, 120, 42, 160}},
        {L"spot", {12, 125, 32, 145}},
    };
    ExpectRects(m_document.Get(), cases, std::size(cases));

    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, m_document->get_body(body.GetAddressOf()));
    EXPECT_EQ("2,2,798,598", Text(ClientRect(body.Get())));
}

TEST_F(LayoutPageTest, OffsetsAreRelativeToTheOffsetParent) {
    struct Case {
        const wchar_t* id;
        const wchar_t* parent;
        LONG left, top, width, height;
    } cases[] = {
        {L"header", L"BODY", 0, 0, 796, 40}, {L"word", L"BODY", 48, 40, 40, 16},
        {L"c2", L"grid", 100, 0, 150, 16},   {L"row", L"grid", 0, 0, 400, 16},
        {L"inabs", L"abs", 0, 0, 16, 16},    {L"abs", L"BODY", 500, 300, 60, 20},
        {L"hidden", L"<null>", 0, 0, 0, 0},  {L"narrow", L"BODY", 0, 86, 80, 32},
    };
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
        {nullptr, 796, 596, 796, 596}, {L"narrow", 80, 32, 80, 32},
        {L"word", 0, 0, 40, 16},  // inline text has no client area
        {L"pic", 50, 30, 50, 30},      {L"abs", 60, 20, 60, 20},
    };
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
    EXPECT_EQ(396, Metric2(body.Get(), &IHTMLElement2::get_clientWidth));
    EXPECT_EQ(196, Metric2(body.Get(), &IHTMLElement2::get_clientHeight));
    EXPECT_EQ(560, Metric2(body.Get(), &IHTMLElement2::get_scrollWidth));
    EXPECT_EQ(320, Metric2(body.Get(), &IHTMLElement2::get_scrollHeight));
}

TEST_F(LayoutPageTest, ScrollingShiftsClientRectanglesAndHits) {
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
        {0, 100, 0, 100, "2,-98,398,-58", L"mapped"},
        {1000, 1000, 164, 124, "-162,-122,234,-82", L"BODY"},
        {-5, 30, 0, 30, "2,-28,398,12", L"para"},
        {498, 290, 164, 124, "-162,-122,234,-82", L"BODY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_EQ(S_OK, window->scrollTo(c.x, c.y));
        EXPECT_EQ(c.left, Metric2(body.Get(), &IHTMLElement2::get_scrollLeft));
        EXPECT_EQ(c.top, Metric2(body.Get(), &IHTMLElement2::get_scrollTop));
        EXPECT_EQ(c.header, Text(ClientRect(ById(m_document.Get(), L"header").Get())));
        EXPECT_EQ(c.hitAt20x20, HitAt(m_document.Get(), 20, 20));
    }
    // The body's scroll properties scroll the document too; other elements ignore puts.
    ComPtr<IHTMLElement2> body2;
    ASSERT_EQ(S_OK, body.As(&body2));
    ASSERT_EQ(S_OK, body2->put_scrollTop(10));
    ASSERT_EQ(S_OK, body2->put_scrollLeft(20));
    EXPECT_EQ("-18,-8,378,32", Text(ClientRect(ById(m_document.Get(), L"header").Get())));
    ComPtr<IHTMLElement2> narrow;
    ASSERT_EQ(S_OK, ById(m_document.Get(), L"narrow").As(&narrow));
    ASSERT_EQ(S_OK, narrow->put_scrollTop(5));
    EXPECT_EQ(0, Metric2(ById(m_document.Get(), L"narrow").Get(), &IHTMLElement2::get_scrollTop));
    EXPECT_EQ(10, Metric2(body.Get(), &IHTMLElement2::get_scrollTop));
}

TEST_F(LayoutPageTest, ElementFromPoint) {
    struct Case {
        LONG x, y;
        const wchar_t* id;
    } cases[] = {
        {5, 5, L"cover"},  // absolute box above the flow that comes later
        {40, 5, L"header"},   {52, 44, L"word"},   {100, 50, L"pic"},
        {10, 50, L"para"},    {150, 75, L"c2"},    {510, 305, L"inabs"},
        {540, 315, L"abs"},   {15, 130, L"spot"},                    // an area lies above its image
        {38, 155, L"mapped"}, {700, 500, L"BODY"}, {1, 1, L"BODY"},  // the client edge
        {900, 10, L"<null>"}, {10, -1, L"<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.id, HitAt(m_document.Get(), c.x, c.y));
    }
    EXPECT_EQ(E_POINTER, m_document->elementFromPoint(1, 1, nullptr));
}

TEST_F(LayoutPageTest, GeometryFollowsEdits) {
    ComPtr<IHTMLElement> header = ById(m_document.Get(), L"header");
    ASSERT_EQ(S_OK,
              header->put_outerHTML(Bstr(L"<div id=tall style='height:100px'>x</div>").Get()));
    EXPECT_EQ("2,102,798,132", Text(ClientRect(ById(m_document.Get(), L"para").Get())));
    EXPECT_EQ(L"tall", HitAt(m_document.Get(), 40, 60));

    // display:none through the style object takes the paragraph out.
    ComPtr<IHTMLStyle> style;
    ASSERT_EQ(S_OK, ById(m_document.Get(), L"para")->get_style(style.GetAddressOf()));
    ASSERT_EQ(S_OK, style->put_display(Bstr(L"none").Get()));
    EXPECT_EQ("2,102,402,118", Text(ClientRect(ById(m_document.Get(), L"grid").Get())));
    EXPECT_EQ("0,0,0,0", Text(ClientRect(ById(m_document.Get(), L"word").Get())));

    // A removed element that is still referenced has no geometry.
    EXPECT_EQ("0,0,0,0", Text(ClientRect(header.Get())));
    EXPECT_EQ(0, Metric(header.Get(), &IHTMLElement::get_offsetHeight));
}

struct PageCase {
    const char* name;
    const char* markup;
    SIZE viewport;
    std::vector<RectCase> rects;
};

class LayoutGoldenTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(LayoutGoldenTest, Rectangles) {
    const PageCase& page = GetParam();
    std::string markup = page.markup;
    if (markup.rfind("file:", 0) == 0) markup = ReadFixture(markup.substr(5));
    ComPtr<IHTMLDocument2> document = LoadHtml(markup);
    ASSERT_TRUE(document);
    ViewOf(document.Get()).SetViewportSize(page.viewport.cx, page.viewport.cy);
    ExpectRects(document.Get(), page.rects.data(), page.rects.size());
}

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
        PageCase{"iframe_viewport",
                 "<body>text<iframe id=f width=200 height=100></iframe><br>"
                 "<iframe id=g></iframe></body>",
                 {800, 600},
                 {{L"f", {34, 2, 234, 102}}, {L"g", {2, 102, 302, 252}}}},
        PageCase{"replaced_defaults",
                 "<body><img id=i><input id=t><input id=c type=checkbox><input type=hidden "
                 "id=h><button id=b>OK</button><object id=o></object></body>",
                 {1000, 600},
                 {{L"i", {2, 2, 102, 102}},
                  {L"t", {102, 2, 262, 24}},  // no blank in the markup, no space
                  {L"c", {262, 2, 275, 15}},
                  {L"h", {0, 0, 0, 0}},
                  {L"b", {275, 2, 307, 24}},
                  {L"o", {307, 2, 457, 152}}}},
        PageCase{"wrapping_and_breaks",
                 "<body><div id=d style='width:100px'><span id=s>one two three four</span>"
                 "<br id=br>x</div><div id=empty><span id=e></span></div></body>",
                 {800, 600},
                 {{L"d", {2, 2, 102, 50}},  // "one two" / "three four" / "x"
                  {L"s", {2, 2, 82, 34}},
                  {L"br", {82, 18, 82, 34}},
                  {L"e", {2, 50, 2, 66}},
                  {L"empty", {2, 50, 798, 66}}}},
        PageCase{"percent_and_style_sizes",
                 "<body><div id=half style='width:50%;height:10%'></div>"
                 "<img id=wide width='25%' style='height:7px'></body>",
                 {804, 604},
                 {{L"half", {2, 2, 402, 62}}, {L"wide", {2, 62, 202, 69}}}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(LayoutFramesTest, FrameViewportsAndHits) {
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
        ASSERT_TRUE(view.FrameViewport(
            static_cast<snapvue::html::Element*>(snapvue::html::TreeNodeOf(frame.Get())), &rect));
        EXPECT_EQ(expected[i], Text(rect));
        // The frame element is what is hit inside its viewport.
        ComPtr<IHTMLElement> hit;
        ASSERT_EQ(S_OK,
                  document->elementFromPoint(rect.left + 5, rect.top + 5, hit.GetAddressOf()));
        EXPECT_EQ(SourceIndex(frame.Get()), SourceIndex(hit.Get()));
    }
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
    EXPECT_EQ(2, view.ClientEdge());
    EXPECT_EQ("2,2,98,12", Text(ClientRect(ById(document.Get(), L"d").Get())));
    view.SetClientEdge(0);
    EXPECT_EQ("0,0,100,10", Text(ClientRect(ById(document.Get(), L"d").Get())));
    view.SetClientEdge(-3);
    EXPECT_EQ(0, view.ClientEdge());
}

}  // namespace
