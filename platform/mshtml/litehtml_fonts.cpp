/*
 * Pango faces for the layout engine, all built on one pango context per thread. FindFontFace
 * normalizes a CSS family list and returns the thread's cached face for it, or builds one. Each
 * FontFace owns a description and a measuring layout made from that context, works out its rounded
 * pixel metrics once, and caches word widths. Drawing uses a fresh layout on the target cairo
 * context with the measuring context's font options.
 */
#include "platform/mshtml/litehtml_fonts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace snapvue::html {
namespace {

// Per face: once this many distinct texts (131072) are cached, the whole width map is emptied and
// refilled from the next call.
constexpr size_t kMaxCachedWidths = 1 << 17;

// The pango context of this thread: one font map and one context, never shared.
class ThreadFonts {
public:
    ThreadFonts() {
        m_map = pango_cairo_font_map_new();
        m_context = pango_font_map_create_context(m_map);
        pango_cairo_context_set_resolution(m_context, 96);
        cairo_font_options_t* options = cairo_font_options_create();
        // Unhinted metrics, rounded per value as browsers round them.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
    }
    ~ThreadFonts() {
        // The faces are cleared first, so the layouts they own are released while this cache still
        // holds the context and map.
        m_faces.clear();
        g_object_unref(m_context);
        g_object_unref(m_map);
    }
    ThreadFonts(const ThreadFonts&) = delete;
    ThreadFonts& operator=(const ThreadFonts&) = delete;

    PangoContext* Context() const { return m_context; }
    std::map<std::tuple<std::string, int, int, bool>, std::shared_ptr<FontFace>>& Faces() {
        return m_faces;
    }

private:
    PangoFontMap* m_map = nullptr;
    PangoContext* m_context = nullptr;
    std::map<std::tuple<std::string, int, int, bool>, std::shared_ptr<FontFace>> m_faces;
};

ThreadFonts& Fonts() {
    // Built on each thread's first use and destroyed when that thread exits.
    thread_local ThreadFonts fonts;
    return fonts;
}

// "Times New Roman", serif -> Times New Roman,serif (pango's family list).
std::string PangoFamilies(std::string_view families) {
    std::string result;
    // Quotes are dropped wherever they occur, not only around names. Each comma-separated item is
    // then trimmed of spaces and tabs, and empty items are skipped. Example: 'Arial',, sans-serif
    // gives Arial,sans-serif.
    for (char c : families) {
        if (c == '"' || c == '\'') continue;
        result += c;
    }
    std::string cleaned;
    size_t start = 0;
    // The <= lets the item after the last comma, or the whole string when there is none, be read.
    while (start <= result.size()) {
        size_t comma = result.find(',', start);
        if (comma == std::string::npos) comma = result.size();
        std::string item = result.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) {
            if (!cleaned.empty()) cleaned += ',';
            cleaned += item;
        }
        start = comma + 1;
    }
    // A list with no names left, such as an all-quote string, becomes serif.
    return cleaned.empty() ? std::string("serif") : cleaned;
}

}  // namespace

FontFace::FontFace(const std::string& families, int size, int weight, bool italic) {
    m_description = pango_font_description_new();
    pango_font_description_set_family(m_description, families.c_str());
    // An absolute size is in device units, so size is in pixels; zero or negative sizes become 1
    // px.
    pango_font_description_set_absolute_size(m_description, std::max(1, size) * PANGO_SCALE);
    pango_font_description_set_weight(m_description,
                                      static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(m_description,
                                     italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoContext* context = Fonts().Context();
    m_layout = pango_layout_new(context);
    pango_layout_set_font_description(m_layout, m_description);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, m_description, nullptr);
    m_metrics.ascent = static_cast<int>(
        std::lround(pango_font_metrics_get_ascent(metrics) / static_cast<double>(PANGO_SCALE)));
    m_metrics.descent = static_cast<int>(
        std::lround(pango_font_metrics_get_descent(metrics) / static_cast<double>(PANGO_SCALE)));
    m_metrics.height = m_metrics.ascent + m_metrics.descent;
    pango_font_metrics_unref(metrics);
    pango_layout_set_text(m_layout, "x", 1);
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(m_layout, &ink, nullptr);
    // The x-height is the ink height of a lone x; when that draws no ink, half the ascent stands
    // in.
    m_metrics.xHeight = ink.height > 0 ? ink.height : m_metrics.ascent / 2;
}

FontFace::~FontFace() {
    if (m_layout != nullptr) g_object_unref(m_layout);
    if (m_description != nullptr) pango_font_description_free(m_description);
}

int FontFace::TextWidth(std::string_view text) {
    std::string key(text);
    auto found = m_widths.find(key);
    if (found != m_widths.end()) return found->second;
    pango_layout_set_text(m_layout, key.data(), static_cast<int>(key.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_size(m_layout, &width, &height);
    // The logical width in pango units is rounded to the nearest pixel: 10752 units at PANGO_SCALE
    // 1024 is 10.5, which lround makes 11.
    width = static_cast<int>(std::lround(width / static_cast<double>(PANGO_SCALE)));
    // Bounded: pages of numbers and names would otherwise grow it without end.
    if (m_widths.size() >= kMaxCachedWidths) m_widths.clear();
    m_widths.emplace(std::move(key), width);
    return width;
}

void FontFace::Draw(cairo_t* cairo, std::string_view text, double x, double y) {
    // A layout of the target's own: updating the measuring one would change the thread's
    // context under every other face.
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout),
                                         pango_cairo_context_get_font_options(Fonts().Context()));
    // The measuring context's options are copied, and the layout is told its context changed, so
    // hinting and antialiasing match those used when the width was measured.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, m_description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // The line's baseline sits at y + ascent, where the layout placed it.
    int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
    cairo_move_to(cairo, x, y + m_metrics.ascent - baseline);
    pango_cairo_show_layout(cairo, layout);
    g_object_unref(layout);
}

std::shared_ptr<FontFace> FindFontFace(std::string_view families, int size, int weight,
                                       bool italic) {
    std::string pango = PangoFamilies(families);
    // The key holds the normalized list, so "Arial" and Arial share one face; the weight in it is
    // the requested one, before the face clamps it.
    auto key = std::make_tuple(pango, size, weight, italic);
    auto& faces = Fonts().Faces();
    auto found = faces.find(key);
    if (found != faces.end()) return found->second;
    auto face = std::make_shared<FontFace>(pango, size, weight, italic);
    faces.emplace(std::move(key), face);
    return face;
}

}  // namespace snapvue::html
