// Where the advanced authentication dialog's controls go for a client size, and how small the
// dialog may be made. Each control keeps its own size unless the rule below says otherwise.
#pragma once

#include <map>

#include "platform/base/wintypes.h"

namespace snapvue {

inline constexpr int kAuthInstruction = 234;
inline constexpr int kAuthFrame = 231;
inline constexpr int kAuthBrowser = 230;
inline constexpr int kAuthAddressLabel = 226;
inline constexpr int kAuthAddressEdit = 227;
inline constexpr int kAuthGo = 225;
inline constexpr int kAuthClose = 229;
inline constexpr int kAuthHelp = 235;
inline constexpr int kAuthMinimumHeight = 300;

// Control id -> window size before layout (the eight controls above).
using ControlSizes = std::map<int, SIZE>;
// Control id -> rectangle in client coordinates.
using ControlRects = std::map<int, RECT>;

// The rectangles for client width and height. Sizes missing from sizes count as 0 x 0.
ControlRects LayOutAdvancedAuthentication(int width, int height, const ControlSizes& sizes);

// The smallest tracking size: the instruction's width + 10 by 300.
POINT AdvancedAuthenticationMinimumSize(const ControlSizes& sizes);

}  // namespace snapvue
