/*
 * Computes the geometry and markup the painter inserts into a document. FrameBars grows the
 * rectangle outward or keeps it, then splits it into four bars. BarMarkup writes one absolutely
 * positioned DIV per bar, and FlashMarkup writes the flash image near a rectangle's centre.
 */
#include "highlight/highlight_geometry.h"

#include <algorithm>
#include <cwchar>

namespace snapvue {

// Example, outside with rect {5,1,10,20} and pen 3: dy = 1 and dx = 3, so the rect becomes
// {2,0,16,24}. The bars are top {2,0,16,3}, right {15,0,3,24}, bottom {2,21,16,3} and left
// {2,0,3,24}.
std::array<MarkRect, 4> FrameBars(MarkRect r, LONG pen, bool outside, LONG scrollWidth,
                                  LONG scrollHeight) {
    if (outside) {
        const LONG dy = std::min(pen, r.y);
        r.y -= dy;
        const LONG dx = std::min(pen, r.x);
        r.x -= dx;
        r.width += dx + pen;
        r.height += dy + pen;
        if (scrollWidth > 0) r.width = std::min(r.width, scrollWidth - r.x);
        if (scrollHeight > 0) r.height = std::min(r.height, scrollHeight - r.y);
    }
    return {{
        {r.x, r.y, r.width, pen},
        {r.x + r.width - pen, r.y, pen, r.height},
        {r.x, r.y + r.height - pen, r.width, pen},
        {r.x, r.y, pen, r.height},
    }};
}

std::wstring BarMarkup(const MarkRect& bar, DWORD colour, LONG zIndex) {
    wchar_t text[400];
    std::swprintf(text, sizeof text / sizeof text[0],
                  L"<DIV id=vek_highlight_element style=\"position:absolute; top:%d; left:%d; "
                  L"width:%d; height:%d; font-size:0; background-color:#%x; z-index:%d\"></DIV>",
                  static_cast<int>(bar.y), static_cast<int>(bar.x), static_cast<int>(bar.width),
                  static_cast<int>(bar.height), static_cast<unsigned>(colour),
                  static_cast<int>(zIndex));
    return text;
}

std::wstring FlashMarkup(const MarkRect& rect, const std::wstring& imageUrl) {
    // The image's top-left corner sits 50 pixels up and left of the rectangle's centre. Example:
    // rect {10,20,40,60} gives top 0 and left -20.
    const LONG top = rect.y + rect.height / 2 - 50;
    const LONG left = rect.x + rect.width / 2 - 50;
    return L"<img id=vek_flash_element src=\"" + imageUrl + L"\" style=\"position:absolute; top:" +
           std::to_wstring(top) + L"; left:" + std::to_wstring(left) + L"; z-index:20\">";
}

}  // namespace snapvue
