/*
 * Paints a WebBrowser's shown document and, recursively, its frames' documents onto a cairo
 * context. Each is placed by the screen offset of its document window from a reference window's
 * client area. PaintBrowser checks the arguments and starts PaintTree. SaveBrowserPicture fills a
 * white RGB24 image surface, paints into it through PaintBrowser and writes it as PNG.
 * CountOutstandingPictures only asks the browser how many requests are still running.
 */
#include "platform/browser/browser_painter.h"

#include <new>
#include <string>

#include "platform/base/utf8.h"
#include "platform/browser/web_browser.h"
#include "platform/win/window.h"

namespace snapvue {
namespace {

POINT ClientOrigin(HWND window) {
    POINT origin{0, 0};
    // A null window leaves (0, 0), so offsets taken from it are plain screen coordinates.
    if (window != nullptr) ClientToScreen(window, &origin);
    return origin;
}

// True when the window and its ancestors below `top` are shown: what `top` shows of it (top
// itself may be a window nobody put on a screen, as a container without a desktop).
bool ShownWithin(HWND window, HWND top) {
    // Only windows below top are tested; top's own style is never read. If top is not an ancestor,
    // the walk reaches null and the result is false unless top is null.
    for (; window != nullptr && window != top; window = GetParent(window)) {
        if ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    }
    return window == top || top == nullptr;
}

// Paints one browser and, clipped to its client area, its frames.
void PaintTree(WebBrowser& browser, HWND top, POINT reference, cairo_t* cairo) {
    html::Document* document = browser.ShownDocument();
    HWND window = browser.DocumentWindow();
    if (document == nullptr || window == nullptr || !ShownWithin(window, top)) return;
    POINT origin = ClientOrigin(window);
    // Example: a reference client origin at (100, 50) on screen and a document window at (130, 80)
    // give x = 30, y = 30.
    int x = origin.x - reference.x;
    int y = origin.y - reference.y;
    html::DocumentView& view = document->View();
    view.Paint(cairo, x, y);
    LONG edge = view.ClientEdge();
    SIZE client = view.ClientSize();
    cairo_save(cairo);
    // Frames are clipped to the client area inside the edge; save and restore keep each level's
    // clip from reaching its siblings.
    cairo_rectangle(cairo, x + edge, y + edge, client.cx, client.cy);
    cairo_clip(cairo);
    for (const ComPtr<WebBrowser>& frame : browser.Frames()) {
        PaintTree(*frame.Get(), top, reference, cairo);
    }
    cairo_restore(cairo);
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

}  // namespace

HRESULT PaintBrowser(IWebBrowser2* browser, HWND reference, cairo_t* cairo) {
    if (browser == nullptr || cairo == nullptr) return E_POINTER;
    WebBrowser* ours = WebBrowser::FromInterface(browser);
    if (ours == nullptr) return E_INVALIDARG;
    if (ours->ShownDocument() == nullptr) return S_FALSE;
    try {
        ComPtr<WebBrowser> keep(ours);
        // With no reference the document window is its own top, so ShownWithin passes it at once
        // and painting starts at (0, 0).
        HWND origin = reference != nullptr ? reference : ours->DocumentWindow();
        PaintTree(*ours, origin, ClientOrigin(origin), cairo);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CountOutstandingPictures(IWebBrowser2* browser, ULONG* count) {
    if (browser == nullptr || count == nullptr) return E_POINTER;
    *count = 0;
    WebBrowser* ours = WebBrowser::FromInterface(browser);
    if (ours == nullptr) return E_INVALIDARG;
    try {
        *count = static_cast<ULONG>(ours->OutstandingResources());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SaveBrowserPicture(IWebBrowser2* browser, HWND reference, LONG width, LONG height,
                           const wchar_t* path) {
    // At cairo's four bytes per RGB24 pixel, 16384 by 16384 is already 1 GiB.
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || path == nullptr ||
        *path == 0) {
        return E_INVALIDARG;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    // cairo reports failure through the surface's status rather than a null pointer; every such
    // failure is reported as out of memory.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return E_OUTOFMEMORY;
    std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    // S_FALSE is not FAILED, so a browser with no document still yields an all-white PNG and S_OK.
    HRESULT hr = PaintBrowser(browser, reference, cairo.get());
    if (FAILED(hr)) return hr;
    cairo_surface_flush(surface.get());
    std::string file = WideToUtf8(path);
    if (cairo_surface_write_to_png(surface.get(), file.c_str()) != CAIRO_STATUS_SUCCESS) {
        return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
    }
    return S_OK;
}

}  // namespace snapvue
