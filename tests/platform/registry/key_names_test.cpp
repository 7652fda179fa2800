/*
 * Table tests of the two key-name helpers: SplitKeyPath, which breaks a backslash-separated key
 * path into its names and reports whether the path is well formed, and FoldName, which case-folds
 * a name into a narrow string for case-blind comparison.
 */
#include "platform/registry/key_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using snapvue::registry::FoldName;
using snapvue::registry::SplitKeyPath;

// A name holds up to 255 characters; one trailing backslash is allowed, but a leading, lone or
// doubled backslash makes an empty name and fails. '/' and '.' are ordinary characters.
TEST(KeyNames, SplitsPathsAndRejectsEmptyOrLongNames) {
    const std::wstring longest(255, L'x');
    const std::wstring tooLong(256, L'x');
    struct Case {
        std::wstring path;
        bool ok;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", true, {}},
        {L"One", true, {L"One"}},
        {L"One\\Two\\Three", true, {L"One", L"Two", L"Three"}},
        {L"One\\Two\\", true, {L"One", L"Two"}},
        {L"With space\\.dot/slash", true, {L"With space", L".dot/slash"}},
        {longest + L"\\b", true, {longest, L"b"}},
        {L"\\", false, {}},
        {L"\\One", false, {}},
        {L"One\\\\Two", false, {}},
        {L"One\\\\", false, {}},
        {tooLong, false, {}},
        {L"a\\" + tooLong + L"\\b", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        // Preset with a stale entry to show the output is cleared in every case, failures
        // included, which expect it empty.
        std::vector<std::wstring_view> segments{L"stale"};
        EXPECT_EQ(SplitKeyPath(c.path, segments), c.ok);
        EXPECT_EQ(std::vector<std::wstring>(segments.begin(), segments.end()), c.names);
    }
}

// Full folding: ß becomes ss, final sigma becomes σ, a character outside the basic plane folds
// too, and a lone surrogate comes out as U+FFFD.
TEST(KeyNames, FoldsFullUnicodeCase) {
    struct Case {
        std::wstring name;
        std::string folded;
    } cases[] = {
        {L"ABC", "abc"},
        {L"\u00C9", "\u00E9"},
        {L"Stra\u00DFe", "strasse"},
        {L"\u03A3\u03C2", "\u03C3\u03C3"},
        {L"\U00010400", "\U00010428"},  // Deseret, outside the basic plane
        {L"\u00E9", "\u00E9"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(FoldName(c.name), c.folded);
    }
}

}  // namespace
