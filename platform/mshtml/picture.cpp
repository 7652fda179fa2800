/*
 * Decodes image bytes through a gdk-pixbuf loader into a premultiplied ARGB32 cairo surface held
 * by a shared Picture, and drains a PictureStore's record of missing pictures and style sheets.
 * Decode writes all the bytes to a Loader at once and then closes it. It copies the loader's
 * pixbuf into a new surface before the Loader's destructor drops the pixbuf along with the loader.
 * Any failing step yields null.
 */
#include "platform/mshtml/picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace snapvue::html {
namespace {

// A loader closed exactly once, whatever path the decoding takes.
class Loader {
public:
    Loader() : m_loader(gdk_pixbuf_loader_new()) {}
    ~Loader() {
        // Runs only when Close was never reached, such as after a failed Write, so the loader is
        // closed before its reference is dropped.
        if (!m_closed) gdk_pixbuf_loader_close(m_loader, nullptr);
        g_object_unref(m_loader);
    }
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    bool Write(const unsigned char* bytes, size_t size) {
        return gdk_pixbuf_loader_write(m_loader, bytes, size, nullptr) != FALSE;
    }
    bool Close() {
        // Set before the call so that a failing close is not repeated by the destructor.
        m_closed = true;
        return gdk_pixbuf_loader_close(m_loader, nullptr) != FALSE;
    }
    GdkPixbuf* Pixbuf() const { return gdk_pixbuf_loader_get_pixbuf(m_loader); }

private:
    GdkPixbufLoader* m_loader;
    bool m_closed = false;
};

// RGB(A) rows of a pixbuf into premultiplied native-endian ARGB32.
cairo_surface_t* ToSurface(GdkPixbuf* pixbuf) {
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    // Only 8-bit samples with at least three channels are read; other layouts give null, which
    // Decode passes on.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Flushing before writing the data directly and marking it dirty afterwards is how cairo
    // expects its image memory to be touched.
    cairo_surface_flush(surface);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Each row is addressed by its own side's stride, since pixbuf rows and cairo rows may be
        // padded differently.
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            uint32_t a = alpha ? in[3] : 255;
            // Premultiplied with truncation: red 200 at alpha 128 stores 200 * 128 / 255 = 100;
            // pixels without alpha keep their channels.
            uint32_t r = in[0] * a / 255;
            uint32_t g = in[1] * a / 255;
            uint32_t b = in[2] * a / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

std::shared_ptr<Picture> Picture::Decode(const unsigned char* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return nullptr;
    Loader loader;
    if (!loader.Write(bytes, size) || !loader.Close()) return nullptr;
    GdkPixbuf* pixbuf = loader.Pixbuf();  // owned by the loader
    if (pixbuf == nullptr) return nullptr;
    cairo_surface_t* surface = ToSurface(pixbuf);
    if (surface == nullptr) return nullptr;
    return std::shared_ptr<Picture>(new Picture(surface, cairo_image_surface_get_width(surface),
                                                cairo_image_surface_get_height(surface)));
}

Picture::~Picture() {
    cairo_surface_destroy(m_surface);
}

MissingResources PictureStore::TakeMissing() {
    MissingResources missing;
    // Sets give their entries in sorted order without duplicates, so a source wanted by many
    // lookups appears once.
    missing.pictures.assign(m_missingPictures.begin(), m_missingPictures.end());
    missing.styleSheets.assign(m_missingSheets.begin(), m_missingSheets.end());
    m_missingPictures.clear();
    m_missingSheets.clear();
    return missing;
}

}  // namespace snapvue::html
