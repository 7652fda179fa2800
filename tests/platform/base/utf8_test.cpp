/*
 * Checks UTF-8 conversion both ways. Characters of one to four UTF-8 bytes round-trip, embedded
 * NULs are kept, and malformed input in either direction becomes U+FFFD.
 */
#include "platform/base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, RoundTripsEveryPlane) {
    // These characters take one, two, three and four UTF-8 bytes; the emoji lies outside the basic
    // plane.
    const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(snapvue::WideToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(snapvue::Utf8ToWide(snapvue::WideToUtf8(text)), text);
    // Both strings are built with an explicit length, so the NUL in the middle is part of the data
    // and must survive the conversion.
    EXPECT_EQ(snapvue::Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(Utf8, ReplacesInvalidInput) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"\xFF", L"\uFFFD"},
        {"\xC3", L"\uFFFD"},  // truncated at the end
        {"\xC3"
         "a",
         L"\uFFFDa"},                     // truncated before an ASCII byte
        {"\xC0\xAF", L"\uFFFD"},          // overlong
        {"\xED\xA0\x80", L"\uFFFD"},      // surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},  // beyond U+10FFFF
        {"\x80x", L"\uFFFDx"},            // stray continuation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        // Each malformed sequence becomes a single U+FFFD, and a valid byte after it still decodes
        // on its own.
        EXPECT_EQ(snapvue::Utf8ToWide(c.utf8), c.wide);
    }
    // A lone surrogate, and a value above U+10FFFF, both encode as EF BF BD, the UTF-8 form of
    // U+FFFD.
    EXPECT_EQ(snapvue::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(snapvue::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
