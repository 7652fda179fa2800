/*
 * Checks the case-insensitive comparisons, the trimming and the case mapping from wide_string.h.
 * Each comparison case runs through both the wstring_view and the C-string overloads, and null
 * pointers are checked separately.
 */
#include "platform/base/wide_string.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"

namespace {

TEST(WideString, ComparesIgnoringCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        // The expected results of comparing a with b, of a starting with b, and of a ending with
        // b.
        bool equal, aStartsWithB, aEndsWithB;
    } cases[] = {
        {L"HKEY_CLASSES_ROOT", L"hkey_classes_root", true, true, true},
        {L"page.HTM", L".htm", false, false, true},
        {L"Url(x)", L"url(", false, true, false},
        {L"abc", L"abcd", false, false, false},
        {L"", L"", true, true, true},
        {L"abc", L"", false, true, true},
        {L"a\u00E9", L"A\u00E9", true, true, true},
    };
    // An empty b is a prefix and a suffix of every a; a b longer than a matches nothing; the é
    // differs in neither string, so only the ASCII case differs there.
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.a) + " / " + snapvue::WideToUtf8(c.b));
        EXPECT_EQ(snapvue::EqualsIgnoringCase(std::wstring_view(c.a), std::wstring_view(c.b)),
                  c.equal);
        EXPECT_EQ(snapvue::EqualsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(snapvue::StartsWithIgnoringCase(c.a, c.b), c.aStartsWithB);
        EXPECT_EQ(snapvue::EndsWithIgnoringCase(c.a, c.b), c.aEndsWithB);
    }
    // A null pointer equals nothing, not even an empty string or another null.
    const wchar_t* none = nullptr;
    EXPECT_FALSE(snapvue::EqualsIgnoringCase(none, L""));
    EXPECT_FALSE(snapvue::EqualsIgnoringCase(none, none));
}

TEST(WideString, TrimsAndChangesCase) {
    // All four kinds of blank are removed from both ends, and the blank in the middle stays.
    EXPECT_EQ(snapvue::TrimWhitespace(L" \t\r\n x y \n"), L"x y");
    EXPECT_EQ(snapvue::TrimWhitespace(L" \t "), L"");
    EXPECT_EQ(snapvue::TrimCharacters(L"\t key = v \v", L" \t\v"), L"key = v");
    // Only characters in the given set are removed, so carriage returns outside the set stay even
    // at the ends.
    EXPECT_EQ(snapvue::TrimCharacters(L"\r value\r", L" \t"), L"\r value\r");  // only the blanks
    // Text made only of trimmed characters becomes empty.
    EXPECT_EQ(snapvue::TrimCharacters(L"   ", L" "), L"");
    EXPECT_EQ(snapvue::ToLower(L"Text/HTML"), L"text/html");
    EXPECT_EQ(snapvue::ToUpper(L"frameSet"), L"FRAMESET");
}

}  // namespace
