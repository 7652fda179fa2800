/*
 * Tests DecodeDocumentBytes, which picks a code page for raw document bytes and returns the text
 * as UTF-8, together with the page and where the choice came from. Without a given page, the order
 * is a byte order mark first, then a meta charset found within a prescan window, then the default
 * page 1252. The overload that takes a code page skips detection. The last test loads a fixture
 * through LoadHtml and checks that the Document keeps the page that was found.
 */
#include "platform/mshtml/decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::html::DecodedDocument;
using snapvue::html::DecodeDocumentBytes;
using snapvue::html::EncodingSource;

TEST(DecodeTest, ChoosesTheEncodingByMarkThenMetaThenDefault) {
    struct Case {
        const char* name;
        std::string bytes;
        UINT codePage;
        EncodingSource source;
        std::string utf8;
    } cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBF<p>\xC3\xA9", 65001, EncodingSource::ByteOrderMark,
         "<p>\xC3\xA9"},
        {"utf-16le mark", std::string("\xFF\xFE<\0p\0>\0", 8), 1200, EncodingSource::ByteOrderMark,
         "<p>"},
        {"mark beats meta", "\xEF\xBB\xBF<meta charset=shift_jis>\xC3\xA9", 65001,
         EncodingSource::ByteOrderMark, "<meta charset=shift_jis>\xC3\xA9"},
        {"meta charset", "<head><meta charset=\"windows-1251\"></head>\xC0", 1251,
         EncodingSource::MetaCharset, "<head><meta charset=\"windows-1251\"></head>\xD0\x90"},
        {"http-equiv form",
         "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Shift_JIS'>\x82\xA0", 932,
         EncodingSource::MetaCharset,
         "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Shift_JIS'>\xE3\x81\x82"},
        {"content before http-equiv",
         "<meta content=\"text/html;charset=utf-8\" http-equiv=content-type>\xC3\xA9", 65001,
         EncodingSource::MetaCharset,
         "<meta content=\"text/html;charset=utf-8\" http-equiv=content-type>\xC3\xA9"},
        {"default windows-1252", "<p>caf\xE9 \x80", 1252, EncodingSource::Default,
         "<p>caf\xC3\xA9 \xE2\x82\xAC"},
        {"unknown label is passed over", "<meta charset=klingon><meta charset=utf-8>\xC3\xA9",
         65001, EncodingSource::MetaCharset, "<meta charset=klingon><meta charset=utf-8>\xC3\xA9"},
        {"meta inside a comment", "<!-- <meta charset=utf-8> -->\xE9", 1252,
         EncodingSource::Default, "<!-- <meta charset=utf-8> -->\xC3\xA9"},
        {"utf-16 meta reads as utf-8", "<meta charset=utf-16>\xC3\xA9", 65001,
         EncodingSource::MetaCharset, "<meta charset=utf-16>\xC3\xA9"},
        {"content-type without http-equiv", "<meta content=\"text/html; charset=utf-8\">\xE9", 1252,
         EncodingSource::Default, "<meta content=\"text/html; charset=utf-8\">\xC3\xA9"},
    };
    // The mark is stripped from the UTF-8 text and wins over any meta. The http-equiv form needs
    // the http-equiv attribute, in either attribute order, and a bare content attribute is
    // ignored. An unknown label is skipped in favour of the next meta, a meta inside a comment
    // does not count, and a meta naming utf-16 is read as 65001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedDocument decoded;
        ASSERT_EQ(S_OK, DecodeDocumentBytes(c.bytes, &decoded));
        EXPECT_EQ(c.codePage, decoded.codePage);
        EXPECT_EQ(c.source, decoded.source);
        EXPECT_EQ(c.utf8, decoded.utf8);
    }
}

TEST(DecodeTest, MetaBeyondThePrescanWindowIsIgnored) {
    // The meta starts 1103 bytes in, beyond the prescan window, so the default applies even though
    // the tag names utf-8.
    std::string bytes = "<p>" + std::string(1100, 'x') + "<meta charset=utf-8>\xE9";
    DecodedDocument decoded;
    ASSERT_EQ(S_OK, DecodeDocumentBytes(bytes, &decoded));
    EXPECT_EQ(1252u, decoded.codePage);
    EXPECT_EQ(EncodingSource::Default, decoded.source);
}

TEST(DecodeTest, GivenCodePage) {
    DecodedDocument decoded;
    ASSERT_EQ(S_OK, DecodeDocumentBytes("\x82\xA0", 932, &decoded));
    EXPECT_EQ("\xE3\x81\x82", decoded.utf8);
    EXPECT_EQ(EncodingSource::Given, decoded.source);
    decoded.utf8 = "kept";
    // An unsupported page gives E_INVALIDARG and leaves the earlier result in decoded untouched.
    EXPECT_EQ(E_INVALIDARG, DecodeDocumentBytes("abc", 4242, &decoded));
    EXPECT_EQ("kept", decoded.utf8);
    // A null result pointer gives E_POINTER.
    EXPECT_EQ(E_POINTER, DecodeDocumentBytes("abc", nullptr));
}

TEST(DecodeTest, DocumentsDecodeTheirBytes) {
    // Binary mode keeps the fixture's bytes exactly as stored, so detection sees them unchanged.
    std::ifstream file(snapvue::test::FixturePath("pages/shift_jis.html"), std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream bytes;
    bytes << file.rdbuf();
    auto document = snapvue::test::LoadHtml(bytes.str());
    ASSERT_TRUE(document);
    auto paragraph = snapvue::test::ById(document.Get(), L"jp");
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(L"\u3042\u3044\u3046", snapvue::test::InnerHtml(paragraph.Get()));
    // FromInterface reaches the implementation object, which keeps the page chosen during loading.
    EXPECT_EQ(932u, snapvue::html::Document::FromInterface(document.Get())->CodePage());
}

}  // namespace
