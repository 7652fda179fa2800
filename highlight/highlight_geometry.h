// The arithmetic of a highlight frame: the four bars round a rectangle, kept inside the
// document, and the markup of one bar. Pure functions, so the numbers can be checked alone.
#pragma once

#include <array>
#include <string>

#include "platform/base/wintypes.h"

namespace snapvue {

// Every bar carries this id, the flash image the other; marks are found again only by them.
inline constexpr wchar_t kHighlightElementId[] = L"vek_highlight_element";
inline constexpr wchar_t kFlashElementId[] = L"vek_flash_element";

// A rectangle in the coordinates of a document.
struct MarkRect {
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    bool operator==(const MarkRect&) const = default;
};

// Top, right, bottom and left bar of a frame round rect with bars penWidth thick. With outside
// set the frame is drawn round the rectangle, never starting left of or above the document
// origin and clipped at scrollWidth / scrollHeight when they are positive; otherwise along the
// rectangle's inner edges.
std::array<MarkRect, 4> FrameBars(MarkRect rect, LONG penWidth, bool outside, LONG scrollWidth,
                                  LONG scrollHeight);

// The DIV of one bar; the colour is written in hexadecimal without padding, as stored.
std::wstring BarMarkup(const MarkRect& bar, DWORD colour, LONG zIndex);

// The flash image centred on rect; imageUrl is the module's FLASH resource.
std::wstring FlashMarkup(const MarkRect& rect, const std::wstring& imageUrl);

}  // namespace snapvue
