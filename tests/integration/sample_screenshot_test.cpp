// What `snapvue load --screenshot` shows of the showcase sample through the real module: the
// placeholders the document pass puts in after the load, the highlight bars around an object
// of a step and the flash picture, read back from the PNG pixel by pixel.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/mshtml/picture.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"
#include "tools/snapvue/load_command.h"

namespace {

using nlohmann::json;

constexpr uint32_t kBar = 0xFF00FF;  // the default highlight colour
constexpr uint32_t kWhite = 0xFFFFFF;

std::filesystem::path SourcePath(const std::string& relative) {
    return snapvue::test::FixturePath("../../" + relative).lexically_normal();
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// A PNG read back; colours as 0xRRGGBB.
class Png {
public:
    explicit Png(const std::string& file)
        : m_surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Png() { cairo_surface_destroy(m_surface); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    bool Ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    uint32_t At(int x, int y) const { return Pixel(m_surface, x, y); }

    static uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }

private:
    cairo_surface_t* m_surface;
};

std::shared_ptr<snapvue::html::Picture> Resource(const char* file) {
    std::ifstream in(SourcePath(std::string("server/resources/") + file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return snapvue::html::Picture::Decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size());
}

int Channel(uint32_t colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xFF);
}

class SampleScreenshot : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_com.Result(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
        ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
        m_shot = (m_dir.Path() / "shot.png").string();
    }

    // `snapvue load` of the showcase with actions, its JSON lines kept.
    void Load(const std::vector<std::string>& actions) {
        std::vector<std::string> args = {
            "--inf",         SourcePath("samples/showcase/showcase.inf").string(),
            "--section",     "Showcase",
            "--json",        "--dump",
            "--dump-layout", "--screenshot",
            m_shot};
        args.insert(args.end(), actions.begin(), actions.end());
        std::ostringstream out, err;
        ASSERT_EQ(snapvue::tool::RunLoadCommand(args, out, err), 0) << err.str() << out.str();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) m_lines.push_back(json::parse(line));
    }

    // The layout rectangles of the document of a frame (document coordinates).
    std::vector<std::pair<std::string, Box>> Layout(const std::string& frame) {
        std::vector<std::pair<std::string, Box>> boxes;
        for (const json& line : m_lines) {
            if (line.value("event", "") != "layout" || line.value("frame", "") != frame) continue;
            for (const json& e : line["elements"]) {
                boxes.push_back(
                    {e["tag"].get<std::string>(), Box{e["x"], e["y"], e["width"], e["height"]}});
            }
        }
        return boxes;
    }
    std::string Html(const std::string& frame) {
        for (const json& line : m_lines) {
            if (line.value("event", "") == "document" && line.value("frame", "") == frame) {
                return line.value("html", "");
            }
        }
        return {};
    }
    // Where the catalog frame's document point (0, 0) is in the container window: its FRAME's
    // place in the frameset plus the frame document's 2 px client edge.
    void CatalogOrigin(int* x, int* y) {
        int frames = 0;
        for (const auto& [tag, box] : Layout("0")) {
            if (tag == "FRAME" && ++frames == 2) {
                *x = box.x + 2;
                *y = box.y + 2;
            }
        }
        ASSERT_EQ(frames, 2);
    }

    snapvue::ComInitializer m_com;
    snapvue::test::TempDir m_dir;
    std::string m_shot;
    std::vector<json> m_lines;
};

// The placeholders of the APPLET and the OBJECT show their pictures at their rectangles: the
// mean colour of each rectangle is the mean colour of the picture it scales.
TEST_F(SampleScreenshot, PlaceholdersShowTheirPictures) {
    ASSERT_NO_FATAL_FAILURE(Load({}));
    int ox = 0, oy = 0;
    ASSERT_NO_FATAL_FAILURE(CatalogOrigin(&ox, &oy));
    Png png(m_shot);
    ASSERT_TRUE(png.Ok());
    // The placeholders are the two IMGs after the products table, in this order.
    std::vector<Box> placeholders;
    for (const auto& [tag, box] : Layout("0.1")) {
        if (tag == "IMG" && box.width == 200) placeholders.push_back(box);
    }
    ASSERT_EQ(placeholders.size(), 2u);
    const char* pictures[] = {"applet_bg.gif", "acx_bg.gif"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(pictures[i]);
        auto picture = Resource(pictures[i]);
        ASSERT_TRUE(picture);
        auto mean = [](auto&& pixel, int width, int height, int shift) {
            long sum = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) sum += Channel(pixel(x, y), shift);
            }
            return static_cast<int>(sum / (width * height));
        };
        const Box& box = placeholders[i];
        for (int shift : {16, 8, 0}) {
            int painted = mean([&](int x, int y) { return png.At(ox + box.x + x, oy + box.y + y); },
                               box.width, box.height, shift);
            int expected = mean([&](int x, int y) { return Png::Pixel(picture->Surface(), x, y); },
                                picture->Width(), picture->Height(), shift);
            EXPECT_NEAR(painted, expected, 4) << "channel " << shift;
        }
        EXPECT_NE(png.At(ox + box.x + box.width / 2, oy + box.y + 5), kWhite);
    }
}

// A highlighted object of a step gets four bars in its frame's document, and the PNG shows them
// around the element: just outside each edge the bar colour, inside the element's picture.
TEST_F(SampleScreenshot, HighlightBarsFrameTheElement) {
    ASSERT_NO_FATAL_FAILURE(Load({"--highlight", "TeapotImage"}));
    const std::string html = Html("0.1");
    const std::regex bar("<DIV id=vek_highlight_element");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(html.begin(), html.end(), bar), std::sregex_iterator()),
        4)
        << html;
    int ox = 0, oy = 0;
    ASSERT_NO_FATAL_FAILURE(CatalogOrigin(&ox, &oy));
    Png png(m_shot);
    ASSERT_TRUE(png.Ok());
    // The teapot is the table's first IMG (SourceIndex 11 of the catalog).
    Box teapot;
    for (const auto& [tag, box] : Layout("0.1")) {
        if (tag == "IMG") {
            teapot = box;
            break;
        }
    }
    ASSERT_EQ(teapot.width, 24);
    const int left = ox + teapot.x, top = oy + teapot.y;
    const int right = left + teapot.width, bottom = top + teapot.height;
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    // The bars are 4 px wide and touch the element: 2 px beyond each edge is a bar.
    EXPECT_EQ(png.At(left - 2, midY), kBar);
    EXPECT_EQ(png.At(right + 2, midY), kBar);
    EXPECT_EQ(png.At(midX, top - 2), kBar);
    EXPECT_EQ(png.At(midX, bottom + 2), kBar);
    const uint32_t inside = png.At(midX, midY);
    EXPECT_NE(inside, kBar);
    EXPECT_NE(inside, kWhite);
}

// --flash shows the flash picture (its first frame) at the rectangle the painter gave it.
TEST_F(SampleScreenshot, FlashShowsTheFlashPicture) {
    // The Buy button: the picture centred on it lies wholly inside the frame.
    ASSERT_NO_FATAL_FAILURE(Load({"--flash", "14,main,0"}));
    const std::string html = Html("0.1");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(html, found,
                                  std::regex("id=vek_flash_element[^>]*top:(-?\\d+); "
                                             "left:(-?\\d+)")))
        << html;
    const int top = std::stoi(found[1]), left = std::stoi(found[2]);
    ASSERT_GE(top, 0);
    ASSERT_GE(left, 0);
    int ox = 0, oy = 0;
    ASSERT_NO_FATAL_FAILURE(CatalogOrigin(&ox, &oy));
    Png png(m_shot);
    ASSERT_TRUE(png.Ok());
    auto picture = Resource("flash.gif");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 100);
    int wrong = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (png.At(ox + left + x, oy + top + y) != Png::Pixel(picture->Surface(), x, y)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
