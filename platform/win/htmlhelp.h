// The help function. There is no compiled-help viewer here: a topic is handed to the program
// named by the environment variable SNAPVUE_HELP_VIEWER, started without a shell with the help
// path as its one argument. Without that variable nothing is shown.
#pragma once

#include "platform/base/wintypes.h"

inline constexpr UINT HH_DISPLAY_TOPIC = 0;

// Starts the viewer for HH_DISPLAY_TOPIC and a non-empty file; does not wait for it. Always
// returns null: the viewer's window is not ours. Other commands are ignored.
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
