/*
 * Checks GetFileAttributesW against a temporary tree holding a file, a file in a sub folder with a
 * non-ASCII name, an empty folder and a directory symlink. Files report FILE_ATTRIBUTE_NORMAL;
 * folders and the link report FILE_ATTRIBUTE_DIRECTORY. A failing case must set a last error that
 * separates a missing final name (ERROR_FILE_NOT_FOUND) from a path part that is missing or not a
 * folder (ERROR_PATH_NOT_FOUND).
 */
#include "platform/win/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/utf8.h"
#include "platform/win/last_error.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GetFileAttributes, TellsFilesFromFoldersAndReportsWhyOthersFail) {
    snapvue::test::TempDir dir;
    dir.WriteFile("page.htm", "<p>");
    dir.WriteFile("sub/\xc3\xa9t\xc3\xa9 page.htm", "x");
    std::filesystem::create_directory(dir.Path() / "empty");
    std::filesystem::create_directory_symlink(dir.Path() / "sub", dir.Path() / "link");
    const std::wstring root = snapvue::Utf8ToWide(dir.Path().string());

    struct Case {
        std::wstring path;
        DWORD attributes;
        DWORD error;  // checked when attributes is INVALID_FILE_ATTRIBUTES
    } cases[] = {
        {root + L"/page.htm", FILE_ATTRIBUTE_NORMAL, 0},
        {root + L"/sub/\u00e9t\u00e9 page.htm", FILE_ATTRIBUTE_NORMAL, 0},
        {root + L"/empty", FILE_ATTRIBUTE_DIRECTORY, 0},
        {root + L"/empty/", FILE_ATTRIBUTE_DIRECTORY, 0},
        {root + L"/link", FILE_ATTRIBUTE_DIRECTORY, 0},
        {root + L"/missing.htm", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {root + L"/nofolder/x.htm", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {root + L"/page.htm/", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {root + L"/page.htm/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {L"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    // A trailing slash is accepted after a folder, but after a file it counts as a bad path, as
    // does an empty path.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        // Reset first, so a leftover error cannot pass a failing case. The error is checked only
        // when the call fails.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.attributes);
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }

    SetLastError(0);
    // A null path fails with ERROR_INVALID_PARAMETER instead of a path error.
    EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
