// The module's FLASH picture, read through its res: URL as the browser reads it: an animated
// GIF89a of 100 x 100 with four frames of 0.1 s played four times.
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/urlmon/binding.h"
#include "platform/win/module.h"
#include "tests/platform/urlmon/url_test_support.h"

namespace {

// Builds a res: URL from the module's file path and the resource name, then binds it. Messages are
// pumped until the client reports completion, and the bytes the client collected are returned.
std::string FetchResource(const std::wstring& name) {
    const std::wstring module = snapvue::FindModuleFile(L"snapvue.so");
    EXPECT_FALSE(module.empty());
    urltest::RecordingClient client;
    snapvue::UrlBinding binding;
    const std::wstring url = L"res://" + module + L"/" + name;
    EXPECT_EQ(binding.Start(url.c_str(), 0, &client), S_OK);
    // The binding completes asynchronously, so the client's completion count is polled while
    // messages are pumped.
    EXPECT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(client.result, S_OK);
    return client.data;
}

struct GifFacts {
    std::string signature;
    int width = 0;
    int height = 0;
    // Stays -1 when no NETSCAPE2.0 looping extension is found.
    int loops = -1;
    std::vector<int> delays;  // one per image, from its graphic control extension
    bool wellFormed = false;
};

// Walks the blocks of a GIF: header, screen, colour tables, extensions and images.
GifFacts ReadGif(const std::string& gif) {
    GifFacts facts;
    // gif.at throws std::out_of_range on short data; the catch below then returns the facts read
    // so far.
    auto byte = [&](size_t at) { return static_cast<unsigned char>(gif.at(at)); };
    // GIF words are little-endian: the low byte comes first.
    auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    try {
        facts.signature = gif.substr(0, 6);
        facts.width = word(6);
        facts.height = word(8);
        // Block data starts at 13, after the 6-byte header and the 7-byte logical screen
        // descriptor.
        size_t at = 13;
        // When bit 0x80 is set, a colour table of 3 × 2^(n+1) bytes follows, n being the low three
        // bits. For example, n = 7 gives 3 << 8 = 768 bytes.
        if (byte(10) & 0x80) at += 3u << ((byte(10) & 7) + 1);
        auto skipSubBlocks = [&] {
            while (byte(at) != 0) at += byte(at) + 1;
            ++at;
        };
        int pendingDelay = -1;
        for (;;) {
            const unsigned char kind = byte(at);
            if (kind == ';') {
                facts.wellFormed = at + 1 == gif.size();
                return facts;
            }
            if (kind == '!') {
                const unsigned char label = byte(at + 1);
                // A graphic control extension carries its delay, in hundredths of a second, at
                // offset 4. It applies to the next image.
                if (label == 0xF9) pendingDelay = word(at + 4);
                // The application extension's 11-byte identifier begins at offset 3; the loop
                // count word follows at offset 16.
                if (label == 0xFF && gif.compare(at + 3, 11, "NETSCAPE2.0") == 0)
                    facts.loops = word(at + 16);
                at += 2;
                skipSubBlocks();
            } else if (kind == ',') {
                // An image descriptor is 10 bytes, with its packed field last.
                const unsigned char packed = byte(at + 9);
                at += 10;
                if (packed & 0x80) at += 3u << ((packed & 7) + 1);
                ++at;  // minimum code size
                skipSubBlocks();
                // Records the delay of the preceding control extension, or -1 when the image had
                // none.
                facts.delays.push_back(pendingDelay);
                pendingDelay = -1;
            } else {
                // Any other byte stops the walk with wellFormed left false.
                return facts;
            }
        }
    } catch (const std::out_of_range&) {
        return facts;
    }
}

TEST(FlashResource, IsAnAnimatedGifOfFourFramesPlayedFourTimes) {
    const GifFacts gif = ReadGif(FetchResource(L"FLASH"));
    EXPECT_TRUE(gif.wellFormed);
    EXPECT_EQ(gif.signature, "GIF89a");
    EXPECT_EQ(gif.width, 100);
    EXPECT_EQ(gif.height, 100);
    EXPECT_EQ(gif.loops, 4);
    // A delay of 10 is 0.1 s.
    EXPECT_EQ(gif.delays, (std::vector<int>{10, 10, 10, 10}));
}

}  // namespace
