/*
 * Tests SplitFileName and RebaseFileName. SplitFileName returns the part after the last '/', '\'
 * or drive colon, and can also fill the stem path, name, folder and extension, splitting at the
 * last dot of that part. RebaseFileName replaces whatever comes before a name's first lower-case
 * 'f', '_' or '.' with a prefix.
 */
#include "viewer/page_helpers.h"

#include <gtest/gtest.h>

namespace {

using snapvue::RebaseFileName;
using snapvue::SplitFileName;

TEST(SplitFileName, SplitsAtTheLastSeparatorAndTheLastDotOfTheName) {
    struct Case {
        const wchar_t* path;
        const wchar_t* result;
        const wchar_t* stemPath;
        const wchar_t* name;
        const wchar_t* folder;
        const wchar_t* extension;
    } cases[] = {
        {L"page.htm", L"page.htm", L"page", L"page", L"", L".htm"},
        {L"/s/snap/page.htm", L"page.htm", L"/s/snap/page", L"page", L"/s/snap/", L".htm"},
        {L"C:\\snap\\page.htm", L"page.htm", L"C:\\snap\\page", L"page", L"C:\\snap\\", L".htm"},
        {L"C:page.htm", L"page.htm", L"C:page", L"page", L"C:", L".htm"},
        {L"a\\b/c.d.htm", L"c.d.htm", L"a\\b/c.d", L"c.d", L"a\\b/", L".htm"},
        {L"/s.d/page", L"page", L"/s.d/page", L"page", L"/s.d/", L""},
        {L"/s/", L"", L"/s/", L"", L"/s/", L""},
        {L"/s/.profile", L".profile", L"/s/", L"", L"/s/", L".profile"},
        {L"/s/page.", L"page.", L"/s/page", L"page", L"/s/", L"."},
        {L"", L"", L"", L"", L"", L""},
    };
    // "/s.d/page" has a dot only in the folder, so its extension is empty, while ".profile" splits
    // into an empty name and the extension ".profile".
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path: " << c.path);
        // Every output is preset to "x", so each check also proves the output was overwritten,
        // even with an empty string.
        std::wstring stemPath = L"x", name = L"x", folder = L"x", extension = L"x";
        EXPECT_EQ(SplitFileName(c.path, &stemPath, &name, &folder, &extension), c.result);
        EXPECT_EQ(stemPath, c.stemPath);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(extension, c.extension);
        // Outputs are optional.
        EXPECT_EQ(SplitFileName(c.path), c.result);
    }
}

// Parts of 300 and 400 characters must come back whole, with no truncation at any fixed length.
TEST(SplitFileName, KeepsPartsLongerThanTheClassicBuffers) {
    const std::wstring folder = L"/" + std::wstring(300, L'd') + L"/";
    const std::wstring name(400, L'n');
    const std::wstring extension = L"." + std::wstring(300, L'e');
    std::wstring stemPath, gotName, gotFolder, gotExtension;
    EXPECT_EQ(
        SplitFileName(folder + name + extension, &stemPath, &gotName, &gotFolder, &gotExtension),
        name + extension);
    EXPECT_EQ(stemPath, folder + name);
    EXPECT_EQ(gotName, name);
    EXPECT_EQ(gotFolder, folder);
    EXPECT_EQ(gotExtension, extension);
}

// For "pagef2.htm", the first of 'f', '_' or '.' is the 'f' at index 4, so "page" is replaced and
// the result is "/s/mainf2.htm"; a name with none of them gives just the prefix, and an empty name
// gives empty.
TEST(RebaseFileName, ReplacesThePartBeforeTheFirstFUnderscoreOrDot) {
    struct Case {
        const wchar_t* fileName;
        const wchar_t* prefix;
        const wchar_t* expected;
    } cases[] = {
        {L"pagef2.htm", L"/s/main", L"/s/mainf2.htm"},
        {L"page_2.htm", L"/s/main", L"/s/main_2.htm"},
        {L"page.htm", L"/s/main", L"/s/main.htm"},
        {L"frame.htm", L"/s/main", L"/s/mainframe.htm"},  // begins with "f": nothing dropped
        {L"PAGEF2.HTM", L"/s/main", L"/s/main.HTM"},      // only a lower-case "f" counts
        {L"page", L"/s/main", L"/s/main"},                // none of the characters
        {L"page", L"", L""},
        {L"pagef1.htm", L"", L"f1.htm"},
        {L"", L"/s/main", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name: " << c.fileName << " prefix: " << c.prefix);
        EXPECT_EQ(RebaseFileName(c.fileName, c.prefix), c.expected);
    }
}

}  // namespace
