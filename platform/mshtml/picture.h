// Pictures of a document: image files (GIF, PNG, JPEG and whatever else gdk-pixbuf reads)
// decoded into cairo surfaces, kept per document by the SRC text that asked for them.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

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

// The pictures a document's images loaded, by the SRC attribute as written, and the style
// sheets its LINK elements loaded, by the HREF attribute as written.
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

private:
    std::map<std::wstring, std::shared_ptr<Picture>> m_pictures;
    std::map<std::wstring, std::string> m_sheets;
};

}  // namespace snapvue::html
