/*
 * Places the advanced authentication dialog's controls from the client size and each control's own
 * size. The instruction sits at the top left and a bordered browser fills the middle. The address
 * row and the Close and Help buttons are anchored to the bottom, with the right edge kept 13
 * pixels in.
 */
#include "ui/advanced_auth_layout.h"

namespace snapvue {
namespace {

SIZE SizeOf(const ControlSizes& sizes, int id) {
    auto found = sizes.find(id);
    return found != sizes.end() ? found->second : SIZE{0, 0};
}

RECT At(LONG x, LONG y, LONG width, LONG height) {
    return RECT{x, y, x + width, y + height};
}

}  // namespace

ControlRects LayOutAdvancedAuthentication(int width, int height, const ControlSizes& sizes) {
    const LONG W = width;
    const LONG H = height;
    const SIZE instruction = SizeOf(sizes, kAuthInstruction);
    const SIZE help = SizeOf(sizes, kAuthHelp);
    const SIZE close = SizeOf(sizes, kAuthClose);
    const SIZE label = SizeOf(sizes, kAuthAddressLabel);
    const SIZE edit = SizeOf(sizes, kAuthAddressEdit);
    const SIZE go = SizeOf(sizes, kAuthGo);
    ControlRects rects;
    rects[kAuthInstruction] = At(5, 10, instruction.cx, instruction.cy);
    rects[kAuthHelp] = At(W - help.cx - 13, H - 27, help.cx, help.cy);
    // With width 400 and both buttons 75 wide, Help spans 312 to 387 and Close spans 229 to 304,
    // leaving 8 pixels between them.
    rects[kAuthClose] = At(W - help.cx - close.cx - 21, H - 27, close.cx, close.cy);
    rects[kAuthAddressLabel] = At(5, H - 56, label.cx, label.cy);
    rects[kAuthAddressEdit] = At(label.cx + 13, H - 56, W - go.cx - label.cx - 34, edit.cy);
    rects[kAuthGo] = At(W - go.cx - 13, H - 56, go.cx, go.cy);
    rects[kAuthFrame] = At(5, instruction.cy + 25, W - 18, H - instruction.cy - 96);
    // The browser sits one pixel inside the frame on every side.
    rects[kAuthBrowser] = At(6, instruction.cy + 26, W - 20, H - instruction.cy - 98);
    return rects;
}

POINT AdvancedAuthenticationMinimumSize(const ControlSizes& sizes) {
    return POINT{SizeOf(sizes, kAuthInstruction).cx + 10, kAuthMinimumHeight};
}

}  // namespace snapvue
