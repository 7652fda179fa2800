/*
 * Implements litehtml's container callbacks on top of cairo, so litehtml can measure text, draw
 * and query the viewport through this class. Fonts are owned in m_fonts and their raw pointers go
 * to litehtml as handles; each drawing call treats its device handle as a cairo context, saves the
 * state, reapplies the clip stack, draws and restores. litehtml pushes and pops that stack with
 * set_clip and del_clip around the drawing calls. Pictures and imported style sheets are looked up
 * in m_pictures and requested from it when missing. The viewport and media queries report m_width
 * x m_height.
 */
#include "platform/mshtml/litehtml_container.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"

namespace snapvue::html {
namespace {

// The device handle is the cairo context itself, so a zero handle yields null, which every drawing
// method checks before use.
cairo_t* Cairo(litehtml::uint_ptr hdc) {
    return reinterpret_cast<cairo_t*>(hdc);
}

// litehtml channels run 0 to 255 and cairo's run 0 to 1, so red 255 becomes 1.0 and alpha 128
// about 0.502.
void SetColor(cairo_t* cairo, const litehtml::web_color& color) {
    cairo_set_source_rgba(cairo, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

// An empty or negative size adds no rectangle, so a zero-width decoration or border leaves the
// canvas untouched.
void FillRect(cairo_t* cairo, double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) return;
    cairo_rectangle(cairo, x, y, width, height);
    cairo_fill(cairo);
}

}  // namespace

// A null face name falls back to "serif". The returned handle is the Font's address and stays
// valid until delete_font, because the vector only moves unique_ptrs and the Font never moves.
// When fm is given, it gets the face's metrics, and draw_spaces is set for italic or any
// decoration.
litehtml::uint_ptr LitehtmlContainer::create_font(const litehtml::tchar_t* faceName, int size,
                                                  int weight, litehtml::font_style italic,
                                                  unsigned int decoration,
                                                  litehtml::font_metrics* fm) {
    auto font = std::make_unique<Font>();
    font->face = FindFontFace(faceName != nullptr ? faceName : "serif", size, weight,
                              italic == litehtml::fontStyleItalic);
    font->decoration = decoration;
    if (fm != nullptr) {
        const FontFaceMetrics& metrics = font->face->Metrics();
        fm->ascent = metrics.ascent;
        fm->descent = metrics.descent;
        fm->height = metrics.height;
        fm->x_height = metrics.xHeight;
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    m_fonts.push_back(std::move(font));
    return reinterpret_cast<litehtml::uint_ptr>(m_fonts.back().get());
}

// Erases only the Font whose address matches the handle, which destroys it; an unknown handle
// removes nothing.
void LitehtmlContainer::delete_font(litehtml::uint_ptr hFont) {
    auto* font = reinterpret_cast<Font*>(hFont);
    m_fonts.erase(std::remove_if(m_fonts.begin(), m_fonts.end(),
                                 [font](const auto& owned) { return owned.get() == font; }),
                  m_fonts.end());
}

// A null font or text measures 0 wide.
int LitehtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    auto* font = reinterpret_cast<Font*>(hFont);
    if (font == nullptr || text == nullptr) return 0;
    return font->face->TextWidth(text);
}

// Callers must pair this with cairo_restore. An axis the clip does not constrain spans -1e6 to
// +1e6, so only the valid axis limits drawing. For example, a clip at (10, 20, 100, 50) with only
// x valid keeps x 10 to 110 and leaves y open.
void LitehtmlContainer::Begin(cairo_t* cairo) const {
    cairo_save(cairo);
    for (const Clip& clip : m_clips) {
        double x = clip.x ? clip.rect.x : -1e6;
        double y = clip.y ? clip.rect.y : -1e6;
        double width = clip.x ? clip.rect.width : 2e6;
        double height = clip.y ? clip.rect.height : 2e6;
        cairo_rectangle(cairo, x, y, width, height);
        cairo_clip(cairo);
    }
}

void LitehtmlContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                  litehtml::uint_ptr hFont, litehtml::web_color color,
                                  const litehtml::position& pos) {
    auto* font = reinterpret_cast<Font*>(hFont);
    cairo_t* cairo = Cairo(hdc);
    if (font == nullptr || text == nullptr || cairo == nullptr) return;
    Begin(cairo);
    SetColor(cairo, color);
    font->face->Draw(cairo, text, pos.x, pos.y);
    const FontFaceMetrics& metrics = font->face->Metrics();
    // Decorations are 1 px bars as wide as pos. With pos.y 100, ascent 12 and xHeight 8, the
    // baseline is 112, the underline sits at 113, the line-through at 108 and the overline at 100.
    int baseline = pos.y + metrics.ascent;
    if (font->decoration & litehtml::font_decoration_underline) {
        FillRect(cairo, pos.x, baseline + 1, pos.width, 1);
    }
    if (font->decoration & litehtml::font_decoration_linethrough) {
        FillRect(cairo, pos.x, baseline - metrics.xHeight / 2, pos.width, 1);
    }
    if (font->decoration & litehtml::font_decoration_overline) {
        FillRect(cairo, pos.x, pos.y, pos.width, 1);
    }
    cairo_restore(cairo);
}

void LitehtmlContainer::draw_list_marker(litehtml::uint_ptr hdc,
                                         const litehtml::list_marker& marker) {
    cairo_t* cairo = Cairo(hdc);
    if (cairo == nullptr) return;
    Begin(cairo);
    SetColor(cairo, marker.color);
    const litehtml::position& pos = marker.pos;
    switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cairo, 1);
            // The radius is 0.5 less than half the width so that the 1 px stroke, centred on the
            // path, stays inside the marker box.
            cairo_arc(cairo, pos.x + pos.width / 2.0, pos.y + pos.height / 2.0,
                      pos.width / 2.0 - 0.5, 0, 2 * M_PI);
            cairo_stroke(cairo);
            break;
        case litehtml::list_style_type_square:
            FillRect(cairo, pos.x, pos.y, pos.width, pos.height);
            break;
        case litehtml::list_style_type_disc:
            cairo_arc(cairo, pos.x + pos.width / 2.0, pos.y + pos.height / 2.0, pos.width / 2.0, 0,
                      2 * M_PI);
            cairo_fill(cairo);
            break;
        // Every kind not named above lands here. The text is right-aligned to the marker box and
        // centred vertically. For index 3 the text is "3.", drawn at x = pos.x + pos.width - its
        // width. Without a font, nothing is drawn.
        default:
            // Numbered kinds: the number and a full stop left of the item.
            if (marker.font != 0) {
                auto* font = reinterpret_cast<Font*>(marker.font);
                std::string text = std::to_string(marker.index) + ".";
                int width = font->face->TextWidth(text);
                int top = pos.y + pos.height / 2 - font->face->Metrics().height / 2;
                font->face->Draw(cairo, text, pos.x + pos.width - width, top);
            }
            break;
    }
    cairo_restore(cairo);
}

// Returns null without a store or for a null or empty source. Otherwise the UTF-8 source is
// widened and used as the lookup key.
const Picture* LitehtmlContainer::FindPicture(const litehtml::tchar_t* src) const {
    if (m_pictures == nullptr || src == nullptr || *src == 0) return nullptr;
    return m_pictures->Find(Utf8ToWide(src));
}

// Only registers the source as wanted and loads nothing, so get_image_size reports 0 x 0 until the
// store holds the picture.
void LitehtmlContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
    if (m_pictures != nullptr && src != nullptr && *src != 0) {
        m_pictures->WantPicture(Utf8ToWide(src));
    }
}

void LitehtmlContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                                       litehtml::size& sz) {
    const Picture* picture = FindPicture(src);
    sz.width = picture != nullptr ? picture->Width() : 0;
    sz.height = picture != nullptr ? picture->Height() : 0;
}

// Everything is clipped to clip_box. The colour, when not fully transparent, fills that clip, and
// the picture is painted over it at image_size when positive, else at its natural size.
void LitehtmlContainer::draw_background(litehtml::uint_ptr hdc,
                                        const litehtml::background_paint& bg) {
    cairo_t* cairo = Cairo(hdc);
    if (cairo == nullptr) return;
    Begin(cairo);
    const litehtml::position& clip = bg.clip_box;
    cairo_rectangle(cairo, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cairo);
    if (bg.color.alpha != 0) {
        SetColor(cairo, bg.color);
        cairo_paint(cairo);
    }
    const Picture* picture = FindPicture(bg.image.c_str());
    if (picture != nullptr && picture->Width() > 0 && picture->Height() > 0) {
        double width = bg.image_size.width > 0 ? bg.image_size.width : picture->Width();
        double height = bg.image_size.height > 0 ? bg.image_size.height : picture->Height();
        // Repeated along one axis, the picture stays in its row or column.
        if (bg.repeat == litehtml::background_repeat_repeat_x) {
            cairo_rectangle(cairo, clip.x, bg.position_y, clip.width, height);
            cairo_clip(cairo);
        } else if (bg.repeat == litehtml::background_repeat_repeat_y) {
            cairo_rectangle(cairo, bg.position_x, clip.y, width, clip.height);
            cairo_clip(cairo);
        }
        // The translate then scale maps the surface origin to the background position. A 50 x 20
        // picture drawn at 100 x 40 is scaled by 2 on both axes. REPEAT tiles outward from there
        // in every direction, within the clips; no_repeat paints a single copy.
        cairo_translate(cairo, bg.position_x, bg.position_y);
        cairo_scale(cairo, width / picture->Width(), height / picture->Height());
        cairo_set_source_surface(cairo, picture->Surface(), 0, 0);
        if (bg.repeat != litehtml::background_repeat_no_repeat) {
            cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_REPEAT);
        }
        cairo_paint(cairo);
    }
    cairo_restore(cairo);
}

// Each visible side is drawn as a solid strip inside draw_pos, whatever its style apart from none
// and hidden. Corners are shared, so a side filled later paints over the one before it.
void LitehtmlContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                     const litehtml::position& draw_pos, bool) {
    cairo_t* cairo = Cairo(hdc);
    if (cairo == nullptr) return;
    Begin(cairo);
    auto visible = [](const litehtml::border& border) {
        return border.width > 0 && border.style != litehtml::border_style_none &&
               border.style != litehtml::border_style_hidden;
    };
    const litehtml::position& p = draw_pos;
    if (visible(borders.top)) {
        SetColor(cairo, borders.top.color);
        FillRect(cairo, p.x, p.y, p.width, borders.top.width);
    }
    if (visible(borders.bottom)) {
        SetColor(cairo, borders.bottom.color);
        FillRect(cairo, p.x, p.bottom() - borders.bottom.width, p.width, borders.bottom.width);
    }
    if (visible(borders.left)) {
        SetColor(cairo, borders.left.color);
        FillRect(cairo, p.x, p.y, borders.left.width, p.height);
    }
    if (visible(borders.right)) {
        SetColor(cairo, borders.right.color);
        FillRect(cairo, p.right() - borders.right.width, p.y, borders.right.width, p.height);
    }
    cairo_restore(cairo);
}

// Only uppercase and lowercase change the text, using glib's UTF-8 case mapping; every other
// transform leaves it as it is. The glib buffer is freed after its contents are copied into text.
void LitehtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase) {
        changed = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
    } else if (tt == litehtml::text_transform_lowercase) {
        changed = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
    }
    if (changed == nullptr) return;
    text = changed;
    g_free(changed);
}

void LitehtmlContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url,
                                   litehtml::tstring&) {
    // With no store or an empty url, the sheet text stays as it is.
    if (m_pictures == nullptr || url.empty()) return;
    // The engine passes the string form of @import with its quotes.
    std::string_view address = url;
    // Only a matching pair of quotes is stripped: "a.css" in double quotes becomes a.css, while a
    // double quote closed by a single quote stays untouched.
    if (address.size() >= 2 && (address.front() == '"' || address.front() == '\'') &&
        address.back() == address.front()) {
        address = address.substr(1, address.size() - 2);
    }
    const std::wstring href = Utf8ToWide(address);
    const std::string* sheet = m_pictures->FindStyleSheet(href);
    // A sheet already in the store replaces text. Otherwise the sheet is requested and text is
    // left unchanged.
    if (sheet != nullptr) {
        text = *sheet;
    } else {
        m_pictures->WantStyleSheet(href);
    }
}

// Border radii are ignored, so every clip is a rectangle; the flags say which axes it constrains
// when Begin applies it.
void LitehtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&,
                                 bool valid_x, bool valid_y) {
    m_clips.push_back({pos, valid_x, valid_y});
}

void LitehtmlContainer::del_clip() {
    // Popping an empty stack does nothing.
    if (!m_clips.empty()) m_clips.pop_back();
}

void LitehtmlContainer::get_client_rect(litehtml::position& client) const {
    // The viewport always starts at (0, 0) and measures m_width x m_height.
    client = litehtml::position(0, 0, m_width, m_height);
}

void LitehtmlContainer::get_media_features(litehtml::media_features& media) const {
    // Media queries see a screen the size of the viewport, with 8 bits per colour component, a
    // 256-entry colour index and 96 dpi.
    media.type = litehtml::media_type_screen;
    media.width = m_width;
    media.height = m_height;
    media.device_width = m_width;
    media.device_height = m_height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void LitehtmlContainer::get_language(litehtml::tstring& language,
                                     litehtml::tstring& culture) const {
    // The language is always "en", with an empty culture.
    language = "en";
    culture = "";
}

}  // namespace snapvue::html
