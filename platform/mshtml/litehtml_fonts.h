// Fonts for the layout engine: pango faces chosen through fontconfig, their metrics and the
// widths of the words measured with them. Faces live in a per-thread cache keyed by family,
// size, weight and style, so that a document parsed again (after an edit) measures each word
// once per thread. Nothing here is shared between threads.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace snapvue::html {

struct FontFaceMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int xHeight = 0;
};

class FontFace {
public:
    FontFace(const std::string& families, int size, int weight, bool italic);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const FontFaceMetrics& Metrics() const { return m_metrics; }
    // Width in pixels of UTF-8 text set in this face (cached per text).
    int TextWidth(std::string_view text);
    // Draws UTF-8 text with its top left corner at (x, y) in the current source.
    void Draw(cairo_t* cairo, std::string_view text, double x, double y);

private:
    PangoFontDescription* m_description = nullptr;
    PangoLayout* m_layout = nullptr;
    FontFaceMetrics m_metrics;
    std::unordered_map<std::string, int> m_widths;
};

// The face for a CSS family list (comma separated, quotes allowed), a pixel size, a weight
// (100..900) and a style; the same object for the same request on this thread.
std::shared_ptr<FontFace> FindFontFace(std::string_view families, int size, int weight,
                                       bool italic);

}  // namespace snapvue::html
