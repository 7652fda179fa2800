// What the layout engine asks of its host: fonts and text (pango), pictures (the document's
// picture store), the viewport, and drawing onto a cairo context (the drawing handle is the
// cairo_t*). One container serves one parsed document on one thread.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <vector>

#include "platform/mshtml/litehtml_fonts.h"
#include "platform/mshtml/picture.h"

namespace snapvue::html {

class LitehtmlContainer final : public litehtml::document_container {
public:
    // pictures may be null (no pictures); it must outlive the container otherwise.
    LitehtmlContainer(const PictureStore* pictures, int width, int height)
        : m_pictures(pictures), m_width(width), m_height(height) {}
    LitehtmlContainer(const LitehtmlContainer&) = delete;
    LitehtmlContainer& operator=(const LitehtmlContainer&) = delete;
    virtual ~LitehtmlContainer() = default;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "serif"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    // Notes a picture the store lacks (IMG sources and background pictures, as written).
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    // The text of a style sheet the document loaded (a LINK's HREF or an @import address, as
    // written); empty, and noted as missing, for others.
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t*, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct Font {
        std::shared_ptr<FontFace> face;
        unsigned int decoration;
    };
    struct Clip {
        litehtml::position rect;
        bool x;
        bool y;
    };

    const Picture* FindPicture(const litehtml::tchar_t* src) const;
    // Saves the context and applies the clip stack; the caller restores.
    void Begin(cairo_t* cairo) const;

    const PictureStore* m_pictures;
    int m_width;
    int m_height;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::vector<Clip> m_clips;
};

}  // namespace snapvue::html
