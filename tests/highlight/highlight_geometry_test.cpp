// The numbers of a highlight frame: bars round a rectangle, kept inside the document, and the
// exact markup of a bar and of the flash image.
#include <gtest/gtest.h>

#include "highlight/highlight_geometry.h"

namespace {

using snapvue::FrameBars;
using snapvue::MarkRect;

TEST(FrameBars, OutsideFramesAreClippedToTheDocument) {
    struct Case {
        const char* name;
        MarkRect rect;
        LONG pen;
        LONG scrollWidth;
        LONG scrollHeight;
        MarkRect top, right, bottom, left;
    };
    const Case cases[] = {
        // never left of or above the origin: width grows by 2 + 4, height by 3 + 4
        {"near origin",
         {2, 3, 50, 20},
         4,
         0,
         0,
         {0, 0, 56, 4},
         {52, 0, 4, 27},
         {0, 23, 56, 4},
         {0, 0, 4, 27}},
        {"room on every side",
         {100, 50, 40, 20},
         4,
         1000,
         1000,
         {96, 46, 48, 4},
         {140, 46, 4, 28},
         {96, 70, 48, 4},
         {96, 46, 4, 28}},
        // ends exactly at the scroll width and height
        {"clipped",
         {90, 190, 20, 20},
         4,
         100,
         200,
         {86, 186, 14, 4},
         {96, 186, 4, 14},
         {86, 196, 14, 4},
         {86, 186, 4, 14}},
        {"wide pen",
         {10, 10, 30, 30},
         10,
         0,
         0,
         {0, 0, 50, 10},
         {40, 0, 10, 50},
         {0, 40, 50, 10},
         {0, 0, 10, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bars = FrameBars(c.rect, c.pen, true, c.scrollWidth, c.scrollHeight);
        EXPECT_EQ(bars[0], c.top);
        EXPECT_EQ(bars[1], c.right);
        EXPECT_EQ(bars[2], c.bottom);
        EXPECT_EQ(bars[3], c.left);
    }
}

TEST(FrameBars, InsideFramesRunAlongTheInnerEdges) {
    // a frame window's visible area, scrolled to (0, 30), 200 x 100; scroll size is not used
    auto bars = FrameBars({0, 30, 200, 100}, 4, false, 50, 50);
    EXPECT_EQ(bars[0], (MarkRect{0, 30, 200, 4}));
    EXPECT_EQ(bars[1], (MarkRect{196, 30, 4, 100}));
    EXPECT_EQ(bars[2], (MarkRect{0, 126, 200, 4}));
    EXPECT_EQ(bars[3], (MarkRect{0, 30, 4, 100}));
}

TEST(BarMarkup, WritesTheColourWithoutPadding) {
    EXPECT_EQ(snapvue::BarMarkup({5, 6, 7, 8}, 0x00FF00, 100),
              L"<DIV id=vek_highlight_element style=\"position:absolute; top:6; left:5; "
              L"width:7; height:8; font-size:0; background-color:#ff00; z-index:100\"></DIV>");
    EXPECT_NE(snapvue::BarMarkup({0, 0, 1, 1}, 0xFF00FF, -3).find(L"#ff00ff; z-index:-3\""),
              std::wstring::npos);
}

TEST(FlashMarkup, CentresTheImageOnTheRectangle) {
    EXPECT_EQ(snapvue::FlashMarkup({100, 40, 31, 21}, L"res:///m.so/FLASH"),
              L"<img id=vek_flash_element src=\"res:///m.so/FLASH\" style=\"position:absolute; "
              L"top:0; left:65; z-index:20\">");
}

}  // namespace
