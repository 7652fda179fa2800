// The painter on parsed documents: where the bars land, what the settings change, flashing,
// the repaint window over two frames, and resetting.
#include <gtest/gtest.h>

#include <map>

#include "highlight/highlight_painter.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::HighlightPainter;
using snapvue::MarkRect;
using snapvue::Variant;

// Each call builds a separate document from markup under one fixed address, so two parses of kPage
// hold their marks independently, as the repaint-window tests rely on.
ComPtr<IHTMLDocument2> Parse(const std::string& markup) {
    ComPtr<IHTMLDocument2> document;
    snapvue::html::CreateHtmlDocument(markup, L"htlfp:k*/s/page.htm*http*site/page.html",
                                      document.GetAddressOf());
    return document;
}

// Asks the document's all collection for the name with index 0, so when several elements share the
// id only the first comes back; no match leaves the result empty and a null element is passed on.
ComPtr<IHTMLElement> ById(IHTMLDocument2* document, const wchar_t* id) {
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    ComPtr<IDispatch> found;
    all->item(Variant(id), Variant(static_cast<LONG>(0)), found.GetAddressOf());
    ComPtr<IHTMLElement> element;
    if (found) found.As(&element);
    return element;
}

// The elements of document with this id, in source order.
std::vector<ComPtr<IHTMLElement>> WithId(IHTMLDocument2* document, const wchar_t* id) {
    std::vector<ComPtr<IHTMLElement>> result;
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    LONG count = 0;
    all->get_length(&count);
    // Walks every element by index because ById returns only the first element with an id, while
    // the painter gives every bar the same one.
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        all->item(Variant(i), Variant(), item.GetAddressOf());
        ComPtr<IHTMLElement> element;
        item.As(&element);
        Bstr elementId;
        element->get_id(elementId.Out());
        if (snapvue::BstrView(elementId.Get()) == id) result.push_back(element);
    }
    return result;
}

// Where the bars of document are, in document coordinates.
std::vector<MarkRect> Bars(IHTMLDocument2* document) {
    std::vector<MarkRect> result;
    for (const auto& bar : WithId(document, snapvue::kHighlightElementId)) {
        MarkRect r;
        // The four offsets fill x, y, width and height in that order, matching how the expected
        // cases are written.
        bar->get_offsetLeft(&r.x);
        bar->get_offsetTop(&r.y);
        bar->get_offsetWidth(&r.width);
        bar->get_offsetHeight(&r.height);
        result.push_back(r);
    }
    return result;
}

// Returns the element's own markup, including its inline style, which is where the painter's
// colour, pen width and z-index show up.
std::wstring OuterHtml(IHTMLElement* element) {
    Bstr text;
    element->get_outerHTML(text.Out());
    return snapvue::BstrToWstring(text.Get());
}

// Default handling only: the test windows are needed for their handles and screen rectangles, not
// for painting.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A window of a plain class at a place on the screen; destroyed with the object.
class TestWindow {
public:
    // With a parent the window is a child placed inside the parent's client area; without one it
    // is a popup at these screen coordinates, which is what the repaint-window tests compare.
    TestWindow(int x, int y, int width, int height, HWND parent = nullptr) {
        // Registers the class once per process and later windows reuse it, since registering the
        // same class name again would fail.
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = PlainProc;
            windowClass.lpszClassName = L"snapvue_highlight_test";
            return RegisterClassExW(&windowClass) != 0;
        }();
        EXPECT_TRUE(registered);
        m_hwnd = CreateWindowExW(0, L"snapvue_highlight_test", L"",
                                 parent != nullptr ? WS_CHILD : WS_POPUP, x, y, width, height,
                                 parent, nullptr, nullptr, nullptr);
    }
    ~TestWindow() { DestroyWindow(m_hwnd); }
    HWND Get() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

// Settings answering from a table; names missing from it fail as a missing value does.
class FakeSettings final : public snapvue::ComBase<IRegObject> {
public:
    // Setting name to value; tests change this table and then call ReloadSettings to make the
    // painter read it again.
    std::map<std::wstring, Variant> values;

    // Reports no type information; the other dispatch and writing members return E_NOTIMPL, so the
    // painter can only read values by name.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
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
    HRESULT STDMETHODCALLTYPE SetRegSource(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
    // Copies the stored value out; an unknown name gives E_FAIL, which the painter treats as a
    // setting that is not there.
    HRESULT STDMETHODCALLTYPE GetValueByName(BSTR name, VARIANT* value) override {
        auto found = values.find(snapvue::BstrToWstring(name));
        if (found == values.end()) return E_FAIL;
        return VariantCopy(value, &found->second);
    }
    // Root lookups always fail, so no setting can come from there.
    HRESULT STDMETHODCALLTYPE GetValueInRoot(BSTR, BSTR, VARIANT*) override { return E_FAIL; }
};

// Four positioned blocks and an image map: near sits 2 and 3 px from the page corner, edge ends at
// x = 800, the window's width, flat has no width, and the area spot is 20 x 30 inside a 100 x 80
// image at (50, 160).
const char kPage[] =
    "<html><body>"
    "<div id=near style='position:absolute; left:2px; top:3px; width:50px; height:20px'>a</div>"
    "<div id=mid style='position:absolute; left:100px; top:50px; width:40px; height:20px'>b</div>"
    "<div id=edge style='position:absolute; left:760px; top:80px; width:40px; height:20px'>c"
    "</div>"
    "<div id=flat style='position:absolute; left:10px; top:300px; width:0px; height:20px'></div>"
    "<img usemap='#m' style='position:absolute; left:50px; top:160px' width=100 height=80>"
    "<map name=m><area id=spot shape=rect coords='10,10,30,40'></map>"
    "</body></html>";

// Each test gets a fresh kPage document, an 800 x 600 popup at the screen origin and a painter
// with no settings source, so defaults apply.
class PainterTest : public ::testing::Test {
protected:
    ComPtr<IHTMLDocument2> page = Parse(kPage);
    TestWindow window{0, 0, 800, 600};
    HighlightPainter painter;

    // Clears any earlier marks, then frames the element with this id in page, with no frame window
    // and no settings passed; an unknown id passes a null element.
    HRESULT Mark(const wchar_t* id) {
        return painter.ResetAndHighlight(window.Get(), ById(page.Get(), id).Get(), nullptr,
                                         nullptr);
    }
};

TEST_F(PainterTest, FramesElementsOutsideTheirRectangle) {
    struct Case {
        const wchar_t* id;
        std::vector<MarkRect> bars;  // top, right, bottom, left
    };
    // Bars are 4 px thick and lie outside the box: for mid at (100, 50), 40 x 20, the top bar
    // starts at (96, 46) and is 40 + 8 = 48 wide, the right bar starts at 100 + 40 = 140, the
    // bottom one at 50 + 20 = 70, and the sides are 20 + 8 = 28 tall.
    const Case cases[] = {
        // at x = 2, y = 3 the frame starts at the origin and is 2 + 4 wider
        {L"near", {{0, 0, 56, 4}, {52, 0, 4, 27}, {0, 23, 56, 4}, {0, 0, 4, 27}}},
        {L"mid", {{96, 46, 48, 4}, {140, 46, 4, 28}, {96, 70, 48, 4}, {96, 46, 4, 28}}},
        // ends at the document's scroll width (800)
        {L"edge", {{756, 76, 44, 4}, {796, 76, 4, 28}, {756, 100, 44, 4}, {756, 76, 4, 28}}},
        // an area is framed at the image using its map, with its own size (20 x 30)
        {L"spot", {{46, 156, 28, 4}, {70, 156, 4, 38}, {46, 190, 28, 4}, {46, 156, 4, 38}}},
    };
    // The spot case is framed from the image's corner, 50 - 4 and 160 - 4, rather than from the
    // area's offset of (10, 10) inside the image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // ResetAndHighlight removes the previous case's bars first, so each case finds exactly its
        // own four.
        EXPECT_EQ(Mark(c.id), S_OK);
        EXPECT_EQ(Bars(page.Get()), c.bars);
    }
}

// With no settings the first bar's style is written in this fixed order with unitless numbers, the
// default colour #ff00ff and z-index 100; the search is for the whole run, so any change of order
// fails.
TEST_F(PainterTest, BarsCarryTheExactMarkup) {
    ASSERT_EQ(Mark(L"mid"), S_OK);
    auto bars = WithId(page.Get(), snapvue::kHighlightElementId);
    ASSERT_EQ(bars.size(), 4u);
    const std::wstring html = OuterHtml(bars[0].Get());
    EXPECT_NE(html.find(L"position:absolute; top:46; left:96; width:48; height:4; font-size:0; "
                        L"background-color:#ff00ff; z-index:100"),
              std::wstring::npos)
        << html;
}

TEST_F(PainterTest, AnElementWithoutSizeIsNotMarked) {
    // flat is 0 px wide, so the call fails and leaves no bars behind.
    EXPECT_EQ(Mark(L"flat"), E_FAIL);
    EXPECT_TRUE(Bars(page.Get()).empty());
}

TEST_F(PainterTest, SettingsChangeColourWidthAndZIndex) {
    auto settings = snapvue::MakeComObject<FakeSettings>();
    // Only the named settings are present; a value that is not a number, as PenColor2 here, leaves
    // the special pen colour at its default.
    settings->values[L"PenColor"] = Variant(static_cast<LONG>(0x00FF00));
    settings->values[L"PenWidth"] = Variant(static_cast<LONG>(2));
    settings->values[L"PenColor2"] = Variant(L"not a number");
    // The source is read when it is set, so colour and width apply to the next Mark without a
    // reload.
    ASSERT_EQ(painter.SetSettingsSource(settings.Get()), S_OK);
    EXPECT_EQ(painter.SpecialPenColour(), 0xFF0000u);  // kept
    EXPECT_EQ(painter.ZIndex(), 100);

    ASSERT_EQ(Mark(L"mid"), S_OK);
    auto bars = WithId(page.Get(), snapvue::kHighlightElementId);
    ASSERT_EQ(bars.size(), 4u);
    // PenWidth 2 becomes the top bar's height, and PenColor becomes the bar colour.
    EXPECT_NE(OuterHtml(bars[0].Get())
                  .find(L"height:2; font-size:0; background-color:#ff00; "
                        L"z-index:100"),
              std::wstring::npos);

    // ReloadSettings reads the same source again, so later edits to the table take effect without
    // calling SetSettingsSource.
    settings->values[L"HighlightZIndex"] = Variant(static_cast<LONG>(7));
    painter.ReloadSettings();
    EXPECT_EQ(painter.ZIndex(), 7);
    settings->values.erase(L"HighlightZIndex");
    painter.ReloadSettings();
    EXPECT_EQ(painter.ZIndex(), 100);  // back to the default, unlike the others
    EXPECT_EQ(painter.PenWidth(), 2);
    EXPECT_EQ(painter.SetSettingsSource(nullptr), E_FAIL);
}

TEST_F(PainterTest, WithHighlightingOffOnlyTheFlashWorks) {
    auto settings = snapvue::MakeComObject<FakeSettings>();
    // MakeHighlight 0 turns off the bars only: Mark still reports S_OK but records no mark.
    settings->values[L"MakeHighlight"] = Variant(static_cast<LONG>(0));
    painter.SetSettingsSource(settings.Get());
    EXPECT_EQ(Mark(L"mid"), S_OK);
    EXPECT_TRUE(Bars(page.Get()).empty());
    EXPECT_EQ(painter.MarkCount(), 0u);

    ASSERT_EQ(painter.Flash(window.Get(), ById(page.Get(), L"mid").Get(), nullptr), S_OK);
    auto images = WithId(page.Get(), snapvue::kFlashElementId);
    ASSERT_EQ(images.size(), 1u);
    // centred on (100 + 20, 50 + 10)
    LONG left = 0, top = 0;
    // The expected 70 and 10 are the element's centre (120, 60) less 50 on each axis.
    images[0]->get_offsetLeft(&left);
    images[0]->get_offsetTop(&top);
    EXPECT_EQ(left, 70);
    EXPECT_EQ(top, 10);
    // The flash is an image whose markup contains this text.
    EXPECT_NE(OuterHtml(images[0].Get()).find(L"/FLASH"), std::wstring::npos);
}

TEST_F(PainterTest, FlashIsReplacedAndRemovedByClicks) {
    ASSERT_EQ(painter.Flash(window.Get(), ById(page.Get(), L"mid").Get(), nullptr), S_OK);
    // A second flash replaces the first instead of adding one.
    ASSERT_EQ(painter.Flash(window.Get(), ById(page.Get(), L"near").Get(), nullptr), S_OK);
    EXPECT_EQ(WithId(page.Get(), snapvue::kFlashElementId).size(), 1u);
    // A null element fails but still removes the flash already shown.
    EXPECT_EQ(painter.Flash(window.Get(), nullptr, nullptr), E_FAIL);
    EXPECT_TRUE(WithId(page.Get(), snapvue::kFlashElementId).empty());

    ASSERT_EQ(painter.Flash(window.Get(), ById(page.Get(), L"mid").Get(), nullptr), S_OK);
    // IsOverlayElement acts as a click: true for the flash's own id, and it takes the flash away.
    EXPECT_TRUE(painter.IsOverlayElement(snapvue::kFlashElementId));
    EXPECT_TRUE(WithId(page.Get(), snapvue::kFlashElementId).empty());

    ASSERT_EQ(painter.Flash(window.Get(), ById(page.Get(), L"mid").Get(), nullptr), S_OK);
    EXPECT_FALSE(painter.IsOverlayElement(L"mid"));  // a click elsewhere also removes it
    EXPECT_TRUE(WithId(page.Get(), snapvue::kFlashElementId).empty());

    ASSERT_EQ(Mark(L"mid"), S_OK);
    // Bars also answer true as overlay elements, but a click on them leaves them in place.
    EXPECT_TRUE(painter.IsOverlayElement(snapvue::kHighlightElementId));
    EXPECT_EQ(Bars(page.Get()).size(), 4u);  // a bar stays
}

TEST_F(PainterTest, ScrollsAFarElementIntoViewAndRedrawsWithoutScrolling) {
    auto tall = Parse(
        "<html><body><div style='height:3000px'></div>"
        "<div id=far style='position:absolute; left:10px; top:2000px; width:40px; height:20px'>"
        "x</div></body></html>");
    // far lies at y = 2000 in a 3000 px page, beyond the 600 px window, so highlighting it must
    // scroll.
    ASSERT_EQ(
        painter.ResetAndHighlight(window.Get(), ById(tall.Get(), L"far").Get(), nullptr, nullptr),
        S_OK);
    ComPtr<IHTMLElement> body;
    tall->get_body(body.GetAddressOf());
    ComPtr<IHTMLElement2> body2;
    body.As(&body2);
    LONG scrollTop = 0, clientHeight = 0;
    body2->get_scrollTop(&scrollTop);
    body2->get_clientHeight(&clientHeight);
    // The element is centred vertically: with a client height of 600 the scroll would be 2000 -
    // (600 - 20) / 2 = 1710.
    EXPECT_EQ(scrollTop, 2000 - (clientHeight - 20) / 2);
    EXPECT_TRUE(painter.HighlightingEnabled());
    // the bars are still at the element, in document coordinates
    ASSERT_EQ(Bars(tall.Get()).size(), 4u);
    // These are (10 - 4, 2000 - 4, 40 + 8, 4), the same arithmetic as on an unscrolled page.
    EXPECT_EQ(Bars(tall.Get())[0], (MarkRect{6, 1996, 48, 4}));

    body2->put_scrollTop(0);
    // RedrawHighlights rebuilds the marks at the current scroll position without scrolling back,
    // and replaces rather than adds bars, so the count stays 4.
    EXPECT_EQ(painter.RedrawHighlights(), S_OK);
    body2->get_scrollTop(&scrollTop);
    EXPECT_EQ(scrollTop, 0);
    EXPECT_EQ(Bars(tall.Get()).size(), 4u);
}

TEST_F(PainterTest, FrameWindowsAreFramedAlongTheirVisibleArea) {
    ComPtr<IHTMLWindow2> view;
    ASSERT_EQ(page->get_parentWindow(view.GetAddressOf()), S_OK);
    // Passing a frame window and no element frames that window's visible area instead of an
    // element.
    ASSERT_EQ(painter.ResetAndHighlight(window.Get(), nullptr, view.Get(), nullptr), S_OK);
    ComPtr<IHTMLElement> body;
    page->get_body(body.GetAddressOf());
    ComPtr<IHTMLElement2> body2;
    body.As(&body2);
    LONG width = 0, height = 0;
    body2->get_clientWidth(&width);
    body2->get_clientHeight(&height);
    // These bars lie inside the client area, the right one from width - 4 and the bottom one from
    // height - 4, unlike element frames, which lie outside.
    EXPECT_EQ(Bars(page.Get()), (std::vector<MarkRect>{{0, 0, width, 4},
                                                       {width - 4, 0, 4, height},
                                                       {0, height - 4, width, 4},
                                                       {0, 0, 4, height}}));
}

TEST_F(PainterTest, FramesetDocumentsHoldNoMarks) {
    auto frameset = Parse("<html><frameset cols='*'><frame id=f name=a></frameset></html>");
    // An element inside a frameset document cannot be marked and fails.
    EXPECT_EQ(
        painter.ResetAndHighlight(window.Get(), ById(frameset.Get(), L"f").Get(), nullptr, nullptr),
        E_FAIL);
    ComPtr<IHTMLWindow2> view;
    ASSERT_EQ(frameset->get_parentWindow(view.GetAddressOf()), S_OK);
    // a frame window showing a frameset is skipped without error
    EXPECT_EQ(painter.ResetAndHighlight(window.Get(), nullptr, view.Get(), nullptr), S_OK);
    EXPECT_TRUE(WithId(frameset.Get(), snapvue::kHighlightElementId).empty());
}

TEST(RepaintWindow, TwoMarksInTwoFramesShareTheCoveringWindowUntilReset) {
    // left and right split the 800 px browser window into two child halves, each showing its own
    // copy of kPage.
    TestWindow browser(0, 0, 800, 600);
    TestWindow left(0, 0, 400, 600, browser.Get());
    TestWindow right(400, 0, 400, 600, browser.Get());
    auto first = Parse(kPage);
    auto second = Parse(kPage);
    HighlightPainter painter;
    // Highlight adds marks without clearing earlier ones; the last argument selects the special
    // pen.
    ASSERT_EQ(
        painter.Highlight(left.Get(), ById(first.Get(), L"mid").Get(), nullptr, nullptr, false),
        S_OK);
    // With marks in one window only, that window is the one to repaint.
    EXPECT_EQ(painter.RepaintWindow(), left.Get());
    ASSERT_EQ(
        painter.Highlight(right.Get(), ById(second.Get(), L"near").Get(), nullptr, nullptr, true),
        S_OK);
    // Once marks are in both halves, the repaint window becomes their shared parent, which covers
    // both.
    EXPECT_EQ(painter.RepaintWindow(), browser.Get());
    EXPECT_EQ(Bars(first.Get()).size(), 4u);
    auto special = WithId(second.Get(), snapvue::kHighlightElementId);
    ASSERT_EQ(special.size(), 4u);
    // The special pen draws in its default colour, 0xFF0000.
    EXPECT_NE(OuterHtml(special[0].Get()).find(L"#ff0000"), std::wstring::npos);
    // a frame inside the covering window keeps it
    ASSERT_EQ(
        painter.Highlight(left.Get(), ById(first.Get(), L"near").Get(), nullptr, nullptr, false),
        S_OK);
    EXPECT_EQ(painter.RepaintWindow(), browser.Get());
    // No reset happened, so first now holds mid's four bars and near's four.
    EXPECT_EQ(Bars(first.Get()).size(), 8u);

    // ResetHighlights clears marks in every document marked so far and forgets the repaint window.
    EXPECT_EQ(painter.ResetHighlights(), S_OK);
    EXPECT_TRUE(Bars(first.Get()).empty());
    EXPECT_TRUE(Bars(second.Get()).empty());
    EXPECT_EQ(painter.RepaintWindow(), nullptr);
    EXPECT_EQ(painter.MarkCount(), 0u);
}

TEST(RepaintWindow, WindowsThatDoNotCoverEachOtherFail) {
    // Two separate popups far apart, with no window covering both.
    TestWindow one(0, 0, 100, 100);
    TestWindow other(500, 500, 100, 100);
    auto page = Parse(kPage);
    HighlightPainter painter;
    ASSERT_EQ(painter.Highlight(one.Get(), ById(page.Get(), L"mid").Get(), nullptr, nullptr, false),
              S_OK);
    // The second mark cannot share a repaint window with the first and fails; the repaint window
    // is then cleared rather than kept as the first one.
    EXPECT_EQ(
        painter.Highlight(other.Get(), ById(page.Get(), L"near").Get(), nullptr, nullptr, false),
        E_FAIL);
    EXPECT_EQ(painter.RepaintWindow(), nullptr);
    // No window at all also fails.
    EXPECT_EQ(painter.Highlight(nullptr, ById(page.Get(), L"near").Get(), nullptr, nullptr, false),
              E_FAIL);
}

}  // namespace
