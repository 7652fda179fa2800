// Pictures of what a browser shows: the shown document in its window's viewport, each frame's
// document composed into its frame viewport at its own scroll position, painted with cairo.
#pragma once

#include <cairo.h>

#include "platform/browser/exdisp.h"

namespace snapvue {

// Paints the browser's documents onto cairo, the target's (0, 0) being the top left corner of
// the client area of window `reference` (an ancestor of the browser's windows, or the
// browser's own document window when null). Windows hidden below `reference` are not painted;
// `reference` itself may be hidden (a container nobody shows). E_POINTER for null
// browser or cairo; E_INVALIDARG for a browser of another engine; S_FALSE when the browser
// shows no document.
HRESULT PaintBrowser(IWebBrowser2* browser, HWND reference, cairo_t* cairo);

// Lays out the browser's shown documents (frames included), which requests the pictures and
// style sheets they miss, and counts the requests still running into *count. E_POINTER for
// null browser or count; E_INVALIDARG for a browser of another engine.
HRESULT CountOutstandingPictures(IWebBrowser2* browser, ULONG* count);

// Writes a PNG file of width x height pixels: the client area of `reference` (white) with the
// browser painted as PaintBrowser does. E_INVALIDARG for a size outside 1..16384 or a null or
// empty path; HRESULT_FROM_WIN32(ERROR_CANTWRITE) when the file cannot be written; otherwise as
// PaintBrowser.
HRESULT SaveBrowserPicture(IWebBrowser2* browser, HWND reference, LONG width, LONG height,
                           const wchar_t* path);

}  // namespace snapvue
