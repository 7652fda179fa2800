/*
 * Tests the code-page helpers. Table-driven cases run byte strings in several code pages through
 * ConvertCodePageToUtf8 and compare the result with the expected UTF-8. Further tests check the
 * failure results for unsupported pages and null outputs, conversion to wide strings and between
 * two code pages, and the lookup from charset labels to page numbers. Each case runs under
 * SCOPED_TRACE, so a failure names the page or label involved. The tests share no state.
 */
#include "platform/mlang/codepage.h"

#include <gtest/gtest.h>

namespace {

using snapvue::CodePageFromCharset;
using snapvue::ConvertCodePage;
using snapvue::ConvertCodePageToUtf8;
using snapvue::ConvertCodePageToWide;

TEST(CodePageTest, ConvertsTableCodePagesToUtf8) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {932, "\x82\xA0\x83\x41", "\xE3\x81\x82\xE3\x82\xA2"},   // hiragana a, katakana a
        {932, "\xB1", "\xEF\xBD\xB1"},                           // half-width katakana a
        {1252, "\x80\xE9\x9F", "\xE2\x82\xAC\xC3\xA9\xC5\xB8"},  // euro, e acute, Y diaeresis
        {1251, "\xC0\xFF", "\xD0\x90\xD1\x8F"},
        {936, "\xC4\xE3", "\xE4\xBD\xA0"},
        {949, "\xB0\xA1", "\xEA\xB0\x80"},
        {28591, "\xE9", "\xC3\xA9"},
        {65001, "plain \xC3\xA9", "plain \xC3\xA9"},
        {65001, "bad \xFF end", "bad \xEF\xBF\xBD end"},
        {1252, "", ""},
    };
    // The 65001 case with a stray byte still expects S_OK, so malformed input is substituted in
    // the output rather than rejected. The empty 1252 case checks that an empty input gives an
    // empty output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The output starts non-empty, so the empty-input case shows that the converter replaces
        // the string rather than appending to it.
        std::string out = "old";
        ASSERT_EQ(S_OK, ConvertCodePageToUtf8(c.codePage, c.bytes, &out));
        EXPECT_EQ(c.utf8, out);
    }
}

TEST(CodePageTest, UnknownCodePageFailsAndLeavesOutputAlone) {
    // The list covers zero, small values, a value just below 65001 and one above the 16-bit range.
    // Every one of them must be refused the same way.
    for (UINT codePage : {0u, 1u, 1234u, 65000u, 99999u}) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(snapvue::IsCodePageSupported(codePage));
        std::string out = "kept";
        EXPECT_EQ(E_INVALIDARG, ConvertCodePageToUtf8(codePage, "abc", &out));
        EXPECT_EQ("kept", out);
        std::wstring wide = L"kept";
        EXPECT_EQ(E_INVALIDARG, ConvertCodePageToWide(codePage, "abc", &wide));
        EXPECT_EQ(L"kept", wide);
        // The source page 65001 is valid here, so this shows the target page is checked as well.
        EXPECT_EQ(E_INVALIDARG, ConvertCodePage(65001, codePage, "abc", &out));
    }
    // A null output pointer is reported as E_POINTER even when the page itself is supported.
    EXPECT_EQ(E_POINTER, ConvertCodePageToUtf8(1252, "abc", nullptr));
    EXPECT_EQ(E_POINTER, ConvertCodePageToWide(1252, "abc", nullptr));
}

TEST(CodePageTest, ConvertsToWideAndBetweenCodePages) {
    std::wstring wide;
    ASSERT_EQ(S_OK, ConvertCodePageToWide(932, "\x93\xFA\x96\x7B", &wide));
    EXPECT_EQ(L"\u65E5\u672C", wide);

    std::string out;
    ASSERT_EQ(S_OK, ConvertCodePage(65001, 1252, "\xE2\x82\xAC", &out));
    EXPECT_EQ("\x80", out);
    // An ASCII byte passes through unchanged between pages 1252 and 932. Reusing out also shows
    // that the earlier result is overwritten.
    ASSERT_EQ(S_OK, ConvertCodePage(1252, 932, "A", &out));
    EXPECT_EQ("A", out);
}

TEST(CodePageTest, CharsetLabelsNameCodePages) {
    struct Case {
        const char* label;
        UINT codePage;
    } cases[] = {
        {"utf-8", 65001},
        {"UTF-8", 65001},
        {"  Shift_JIS ", 932},
        {"windows-31j", 932},
        {"ISO-8859-1", 1252},
        {"us-ascii", 1252},
        {"windows-1251", 1251},
        {"gb2312", 936},
        {"euc-kr", 949},
        {"big5", 950},
        {"koi8-r", 20866},
        {"iso-8859-15", 28605},
        {"", 0},
        {"no-such-charset", 0},
        {"utf-8x", 0},
    };
    // Labels match case-insensitively and with surrounding spaces trimmed, as "  Shift_JIS " gives
    // 932. Several aliases share one page: "ISO-8859-1" and "us-ascii" both give 1252. A label
    // must match whole, so "utf-8x" gives 0, the not-found value, as does the empty label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.codePage, CodePageFromCharset(c.label));
        // Any page that a label resolves to must also be convertible, which keeps the label table
        // and the conversion table in step.
        if (c.codePage != 0) {
            EXPECT_TRUE(snapvue::IsCodePageSupported(c.codePage));
        }
    }
}

}  // namespace
