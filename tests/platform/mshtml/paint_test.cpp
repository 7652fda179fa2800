// What the view paints, read back pixel by pixel.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/element.h"
#include "tests/platform/mshtml/html_test_util.h"

namespace {

using namespace snapvue::test;
using snapvue::ComPtr;
using snapvue::html::Document;
using snapvue::html::DocumentView;

// Owns an image surface and frees it with cairo_surface_destroy when the Picture goes away; moving
// a Picture moves that ownership.
struct Picture {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        nullptr, cairo_surface_destroy};

    // Reads one pixel, and x and y must lie inside the surface. The flush makes cairo finish
    // pending drawing before the raw data is read. The mask drops the top byte, which
    // CAIRO_FORMAT_RGB24 leaves unused, so results compare as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        cairo_surface_flush(surface.get());
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        int stride = cairo_image_surface_get_stride(surface.get());
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
};

Picture Paint(DocumentView& view, int width, int height) {
    Picture picture;
    // The view paints from origin 0,0, so client coordinates and pixel coordinates coincide.
    picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cairo = cairo_create(picture.surface.get());
    view.Paint(cairo, 0, 0);
    cairo_destroy(cairo);
    return picture;
}

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A red, absolutely placed box above a 1000 px spacer, so the page can scroll inside the
        // 200 by 120 viewport.
        m_document = LoadHtml(
            "<body><p>Some text above</p><div id=box style='position:absolute; left:40px; "
            "top:30px; width:50px; height:20px; background:#ff0000'></div>"
            "<div style='height:1000px'></div></body>");
        ASSERT_TRUE(m_document);
        View().SetViewportSize(200, 120);
    }
    DocumentView& View() { return Document::FromInterface(m_document.Get())->View(); }

    ComPtr<IHTMLDocument2> m_document;
};

// The coloured box fills exactly its client rectangle: every pixel inside, none outside.
TEST_F(PaintTest, AnAbsoluteBoxIsPaintedExactlyAtItsRectangle) {
    for (LONG scroll : {0, 10}) {
        SCOPED_TRACE(scroll);
        // The box's top is its style top of 30 plus the 2 px client edge, less the scroll: 32 at a
        // scroll of 0, 22 at a scroll of 10.
        View().ScrollTo(0, scroll);
        ComPtr<IHTMLElement> box = ById(m_document.Get(), L"box");
        ComPtr<IHTMLElement2> box2;
        ASSERT_EQ(S_OK, box.As(&box2));
        ComPtr<IHTMLRect> rect;
        ASSERT_EQ(S_OK, box2->getBoundingClientRect(rect.GetAddressOf()));
        RECT r{};
        rect->get_left(&r.left);
        rect->get_top(&r.top);
        rect->get_right(&r.right);
        rect->get_bottom(&r.bottom);
        EXPECT_EQ(50, r.right - r.left);
        EXPECT_EQ(20, r.bottom - r.top);
        EXPECT_EQ(32 - scroll, r.top);

        Picture picture = Paint(View(), 200, 120);
        int wrong = 0;
        // Scans a band two pixels wider than the rectangle on every side; a non-red pixel inside
        // or a red pixel outside counts as wrong, so both size and position are checked.
        for (int y = r.top - 2; y < r.bottom + 2; ++y) {
            for (int x = r.left - 2; x < r.right + 2; ++x) {
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                uint32_t pixel = picture.At(x, y);
                if (inside ? pixel != kRed : pixel == kRed) ++wrong;
            }
        }
        EXPECT_EQ(0, wrong);
        // The pixel diagonally outside the box's corner is the white page background.
        EXPECT_EQ(kWhite, picture.At(r.left - 1, r.top - 1));
    }
}

// The client edge frames the white viewport; text is drawn in the text colour.
TEST_F(PaintTest, EdgeBackgroundAndText) {
    Picture picture = Paint(View(), 200, 120);
    EXPECT_NE(kWhite, picture.At(0, 0));      // the edge
    EXPECT_EQ(kWhite, picture.At(150, 100));  // the background
    // A pixel counts as dark when all three channels are below 0x80; the expectation takes more
    // than 50 of them as the paragraph's text.
    int dark = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            uint32_t pixel = picture.At(x, y);
            if ((pixel & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel >> 16) < 0x80) {
                ++dark;
            }
        }
    }
    EXPECT_GT(dark, 50) << "the paragraph's text";
}

// A PNG file of one colour (0xRRGGBB).
std::string SolidPng(int width, int height, uint32_t rgb) {
    // Paints one colour over an RGB24 surface and encodes it as PNG bytes in memory, scaling each
    // channel from 0..255 to cairo's 0..1.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    cairo_t* cairo = cairo_create(surface.get());
    cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    std::string png;
    // cairo calls the lambda once for each chunk of PNG output; the closure is the string, so the
    // chunks are appended in order.
    cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return png;
}

// A background picture is painted from its position, repeated as background-repeat says, and
// only within its element.
TEST(BackgroundPictures, RepeatAlongTheAxesTheStyleNames) {
    struct Case {
        const char* repeat;
        bool right;  // a copy right of the first
        bool below;  // a copy below the first
    } cases[] = {
        {"repeat", true, true},
        {"repeat-x", true, false},
        {"repeat-y", false, true},
        {"no-repeat", false, false},
    };
    // A 10 by 10 red picture in a 60 by 40 element: offsets 5, 45 and 35 fall in the first tile,
    // in a tile to its right and in a tile below it, and 65 lies past the element's right side.
    const std::string png = SolidPng(10, 10, kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        ComPtr<IHTMLDocument2> document =
            LoadHtml(std::string("<body style='margin:0'><div style='width:60px;height:40px;"
                                 "background-image:url(red.png);background-repeat:") +
                     c.repeat + "'></div></body>");
        ASSERT_TRUE(document);
        DocumentView& view = Document::FromInterface(document.Get())->View();
        view.SetViewportSize(200, 120);
        // The page names the picture red.png; SetPicture gives the view its bytes under that name
        // before painting.
        view.SetPicture(L"red.png", reinterpret_cast<const unsigned char*>(png.data()), png.size());
        Picture picture = Paint(view, 200, 120);
        // With the body margin at 0, the element starts right at the client edge.
        const int edge = 2;  // the client edge
        EXPECT_EQ(picture.At(edge + 5, edge + 5), kRed);
        EXPECT_EQ(picture.At(edge + 45, edge + 5) == kRed, c.right);
        EXPECT_EQ(picture.At(edge + 5, edge + 35) == kRed, c.below);
        EXPECT_EQ(picture.At(edge + 45, edge + 35) == kRed, c.right && c.below);
        EXPECT_EQ(picture.At(edge + 65, edge + 5), kWhite);  // beyond the element
    }
}

// A table with a BORDER attribute frames itself and its cells with 1 px borders (any non-zero
// value; none for 0 or without the attribute), whatever row group holds the cells.
TEST(TableBorders, CellsOfABorderedTableGetAOnePixelBorder) {
    struct Case {
        const char* table;
        bool framed;
    } cases[] = {
        {"<table border=1>", true},  {"<table border>", true}, {"<table border=5>", true},
        {"<table border=0>", false}, {"<table>", false},
    };
    for (const Case& c : cases) {
        for (const char* group : {"", "<tbody>", "<thead>", "<tfoot>"}) {
            SCOPED_TRACE(std::string(c.table) + group);
            ComPtr<IHTMLDocument2> document = LoadHtml(
                std::string("<body style='margin:10px'>") + c.table + group +
                "<tr><td id=cell style='width:40px;height:20px'></td></tr></table></body>");
            ASSERT_TRUE(document);
            DocumentView& view = Document::FromInterface(document.Get())->View();
            view.SetViewportSize(200, 120);
            ComPtr<IHTMLElement> cell = ById(document.Get(), L"cell");
            // Box gives the engine's layout box for an element, holding its border widths and its
            // rectangle, which ToClient converts into client coordinates.
            const auto* box = view.Box(
                static_cast<snapvue::html::Element*>(snapvue::html::TreeNodeOf(cell.Get())));
            ASSERT_NE(box, nullptr);
            const LONG width = c.framed ? 1 : 0;
            EXPECT_EQ(box->border.left, width);
            EXPECT_EQ(box->border.top, width);
            EXPECT_EQ(box->border.right, width);
            EXPECT_EQ(box->border.bottom, width);
            RECT r = view.ToClient(box->rect);
            Picture picture = Paint(view, 200, 120);
            // Samples the middle of each side of the cell just inside its rectangle; right and
            // bottom use -1 because those edges are exclusive.
            for (POINT edge :
                 {POINT{r.left, (r.top + r.bottom) / 2}, POINT{r.right - 1, (r.top + r.bottom) / 2},
                  POINT{(r.left + r.right) / 2, r.top},
                  POINT{(r.left + r.right) / 2, r.bottom - 1}}) {
                EXPECT_EQ(picture.At(edge.x, edge.y) != kWhite, c.framed)
                    << edge.x << "," << edge.y;
            }
            // The middle of the cell stays white, so only the border was drawn.
            EXPECT_EQ(picture.At((r.left + r.right) / 2, (r.top + r.bottom) / 2), kWhite);
            // The table's own frame lies 2 px (the spacing) beyond the cell.
            EXPECT_EQ(picture.At(r.left - 3, (r.top + r.bottom) / 2) != kWhite, c.framed);
        }
    }
}

}  // namespace
