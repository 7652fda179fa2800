/*
 * Renders a DialogView to a PNG with cairo and Pango: PaintDialog makes an RGB image one title bar
 * taller than the dialog, paints the face, a white title band and the title, then hands each shown
 * control to PaintControl. PaintControl chooses a drawing by the control's kind, built from Box
 * for bordered rectangles and Text for laid-out strings.
 */
#include "tools/snapvue/dialog_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "platform/base/utf8.h"

namespace snapvue::tool {
namespace {

constexpr int kTitleHeight = 26;
constexpr const char* kFont = "DejaVu Sans, WenQuanYi Micro Hei, 9";

struct Colour {
    double r, g, b;
};
constexpr Colour kFace{0.94, 0.94, 0.94};
constexpr Colour kText{0.1, 0.1, 0.1};
constexpr Colour kGreyText{0.55, 0.55, 0.55};
constexpr Colour kBorder{0.48, 0.48, 0.48};
constexpr Colour kWhite{1, 1, 1};
constexpr Colour kAccent{0.0, 0.37, 0.72};

void Fill(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The text without its mnemonic marks ("&&" stays one "&").
std::string Label(const std::wstring& text) {
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each '&' that has a following character is skipped and that character kept, so "&Save"
        // gives "Save"; a final '&' has nothing after it and is kept.
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return WideToUtf8(plain);
}

void Text(PangoContext* fonts, cairo_t* cr, const std::string& text, double x, double y,
          double width, double height, Colour colour, bool centred, bool wrap) {
    pango_cairo_update_context(cr, fonts);
    PangoLayout* layout = pango_layout_new(fonts);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    // Width and height are in Pango units, hence PANGO_SCALE; without wrap the end is ellipsized
    // so a long string stays inside the box.
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (!wrap) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    // Unwrapped text is centred vertically: a 26-pixel box with 15-pixel text starts 5.5 pixels
    // down; wrapped text starts at the top.
    double top = wrap ? y : y + (height - textHeight) / 2;
    Fill(cr, colour);
    cairo_move_to(cr, x, top);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void Box(cairo_t* cr, double x, double y, double w, double h, Colour face, Colour border) {
    // The half-pixel inset puts the 1-pixel stroke on pixel centres, and w-1 by h-1 keeps the
    // border inside w by h; fill_preserve keeps the path for the stroke.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    Fill(cr, face);
    cairo_fill_preserve(cr);
    Fill(cr, border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void PaintControl(PangoContext* fonts, cairo_t* cr, const ControlView& control) {
    const double x = control.rect.left;
    // Shifted down by the title bar painted above the client area.
    const double y = control.rect.top + kTitleHeight;
    const double w = control.rect.right - control.rect.left;
    const double h = control.rect.bottom - control.rect.top;
    const Colour ink = control.enabled ? kText : kGreyText;
    const std::string label = Label(control.text);
    if (control.kind == L"edit" || control.kind == L"password") {
        bool readOnly = control.state == L"readonly";
        Box(cr, x, y, w, h, readOnly || !control.enabled ? kFace : kWhite, kBorder);
        // Edits show their text raw, not through Label, so an '&' in an edit's text is kept.
        Text(fonts, cr, WideToUtf8(control.text), x + 4, y, w - 8, h, ink, false, false);
    } else if (control.kind == L"button") {
        Box(cr, x, y, w, h, {0.88, 0.88, 0.88}, control.enabled ? kBorder : kGreyText);
        Text(fonts, cr, label, x + 2, y, w - 4, h, ink, true, false);
    } else if (control.kind == L"checkbox") {
        // A 13-pixel square centred vertically: in a 20-pixel rectangle it starts 3.5 pixels down.
        const double size = 13, top = y + (h - size) / 2;
        Box(cr, x, top, size, size, control.enabled ? kWhite : kFace, kBorder);
        // The mark colour is set before either the tick or the indeterminate square is drawn.
        Fill(cr, control.enabled ? kAccent : kGreyText);
        if (control.state == L"checked") {
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x + 3, top + 6.5);
            cairo_line_to(cr, x + 5.5, top + 9.5);
            cairo_line_to(cr, x + 10, top + 3.5);
            cairo_stroke(cr);
        } else if (control.state == L"indeterminate") {
            cairo_rectangle(cr, x + 3, top + 3, size - 6, size - 6);
            cairo_fill(cr);
        }
        Text(fonts, cr, label, x + size + 5, y, w - size - 5, h, ink, false, false);
    } else if (control.kind == L"combobox") {
        // Only a 22-pixel field is drawn, whatever the rectangle's height, showing the selected
        // entry from state; w-24 leaves room for the arrow triangle at the right.
        const double height = 22;
        Box(cr, x, y, w, height, kWhite, kBorder);
        Text(fonts, cr, WideToUtf8(control.state), x + 4, y, w - 24, height, ink, false, false);
        Fill(cr, ink);
        cairo_move_to(cr, x + w - 15, y + 9);
        cairo_line_to(cr, x + w - 7, y + 9);
        cairo_line_to(cr, x + w - 11, y + 14);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (control.kind == L"frame") {
        cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
        Fill(cr, kBorder);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (control.kind == L"picture") {
        Box(cr, x, y, w, h, kAccent, kAccent);
        Text(fonts, cr, "i", x, y, w, h, kWhite, true, false);
    } else if (!label.empty()) {
        // Any other kind is drawn only as its label, wrapped from the top left, and nothing when
        // the label is empty.
        Text(fonts, cr, label, x, y, w, h, ink, false, true);
    }
}

}  // namespace

bool PaintDialog(const DialogView& view, int width, int height, const std::string& path,
                 std::string* why) {
    // Checked before any cairo object is made, so a zero-sized view writes no file.
    if (width <= 0 || height <= 0) {
        *why = "the dialog has no size";
        return false;
    }
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + kTitleHeight),
        &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               &cairo_destroy);
    cairo_t* cr = context.get();
    // A font map of this painting's own, released with it. fontconfig keeps its caches for the
    // life of the process (tests/sanitizers/lsan.supp).
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* fonts = pango_font_map_create_context(map);
    Fill(cr, kFace);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, width, kTitleHeight);
    Fill(cr, kWhite);
    cairo_fill(cr);
    Text(fonts, cr, WideToUtf8(view.title), 8, 0, width - 16, kTitleHeight, kText, false, false);
    for (const ControlView& control : view.controls) {
        if (control.shown) PaintControl(fonts, cr, control);
    }
    // The Pango context is released before the font map it came from.
    g_object_unref(fonts);
    g_object_unref(map);
    // Flushes pending drawing into the surface's pixels before they are written out.
    cairo_surface_flush(surface.get());
    bool written = cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    if (!written) *why = "cannot write " + path;
    return written;
}

}  // namespace snapvue::tool
