// Pictures of a document: image files (GIF, PNG, JPEG and whatever else gdk-pixbuf reads)
// decoded into cairo surfaces, kept per document by the SRC text that asked for them.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace snapvue::html {

class Picture {
public:
    // Decodes an image file; null when the bytes are no image gdk-pixbuf knows (or empty).
    static std::shared_ptr<Picture> Decode(const unsigned char* bytes, size_t size);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Premultiplied ARGB32, owned by the picture.
    cairo_surface_t* Surface() const { return m_surface; }

private:
    Picture(cairo_surface_t* surface, int width, int height)
        : m_surface(surface), m_width(width), m_height(height) {}

    cairo_surface_t* m_surface;
    int m_width;
    int m_height;
};

// What a layout asked for and the store did not hold: pictures (IMG sources, background
// pictures) and style sheets (LINK and @import), each as written.
struct MissingResources {
    std::vector<std::wstring> pictures;
    std::vector<std::wstring> styleSheets;
};

// The pictures a document's images and backgrounds loaded, by the source as written, and the
// style sheets its LINK elements and @import rules loaded, by the address as written. Lookups
// the layout makes remember what was missing until it is taken.
class PictureStore {
public:
    void SetStyleSheet(const std::wstring& href, std::string text) {
        m_sheets[href] = std::move(text);
    }
    const std::string* FindStyleSheet(const std::wstring& href) const {
        auto found = m_sheets.find(href);
        return found != m_sheets.end() ? &found->second : nullptr;
    }
    void Set(const std::wstring& source, std::shared_ptr<Picture> picture) {
        m_pictures[source] = std::move(picture);
    }
    const Picture* Find(const std::wstring& source) const {
        auto found = m_pictures.find(source);
        return found != m_pictures.end() ? found->second.get() : nullptr;
    }
    bool Empty() const { return m_pictures.empty(); }

    // A layout wanted this picture or style sheet; remembered when the store lacks it (the
    // layout sees the store read-only, hence mutable).
    void WantPicture(const std::wstring& source) const {
        if (!source.empty() && Find(source) == nullptr) m_missingPictures.insert(source);
    }
    void WantStyleSheet(const std::wstring& href) const {
        if (!href.empty() && FindStyleSheet(href) == nullptr) m_missingSheets.insert(href);
    }
    // What was wanted and missing since the last call, in order of the text; forgotten then.
    MissingResources TakeMissing();

private:
    std::map<std::wstring, std::shared_ptr<Picture>> m_pictures;
    std::map<std::wstring, std::string> m_sheets;
    mutable std::set<std::wstring> m_missingPictures;
    mutable std::set<std::wstring> m_missingSheets;
};

}  // namespace snapvue::html
