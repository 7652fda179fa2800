/*
 * Checks the MIME lookups: extension to content type through the registry, type from a file name,
 * and type sniffed from leading bytes. EnsureMimeDatabase fills HKCR\MIME\Database\Content Type
 * and HKCR\.<ext> without replacing values that already exist. Lookups try HKCR\.<ext> first and
 * otherwise search the database's Extension values, ignoring case.
 */
#include "platform/urlmon/mime_database.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"

namespace {

// Reads the Extension value of a content type straight from the database key; the results of Open
// and QueryString are not checked, so only the returned string counts.
std::wstring DatabaseExtension(const wchar_t* type) {
    snapvue::RegKey key;
    std::wstring value;
    key.Open(HKEY_CLASSES_ROOT, (std::wstring(L"MIME\\Database\\Content Type\\") + type).c_str());
    key.QueryString(L"Extension", value);
    return value;
}

// Extensions match with or without the dot and in any case; an empty string, a lone dot or a
// backslash gives no type.
TEST(MimeDatabase, SeededOnFirstUseAndLookedUpByExtension) {
    struct Case {
        const wchar_t* extension;
        const wchar_t* type;
    } cases[] = {
        {L".htm", L"text/html"},
        {L"html", L"text/html"},
        {L"HTM", L"text/html"},
        {L".gif", L"image/gif"},
        {L"jpg", L"image/jpeg"},
        {L".JPEG", L"image/jpeg"},
        {L".png", L"image/png"},
        {L".css", L"text/css"},
        {L".js", L"application/x-javascript"},
        {L".txt", L"text/plain"},
        {L".xml", L"text/xml"},
        {L".unknownext", L""},
        {L"", L""},
        {L".", L""},
        {L"a\\b", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.extension));
        EXPECT_EQ(snapvue::ContentTypeFromExtension(c.extension), c.type);
    }
    // The database itself, as the product's handler reads it.
    EXPECT_EQ(DatabaseExtension(L"text/html"), L".htm");
    EXPECT_EQ(DatabaseExtension(L"image/png"), L".png");
    EXPECT_EQ(DatabaseExtension(L"application/x-javascript"), L".js");
}

TEST(MimeDatabase, EnsureWritesWhatIsMissing) {
    // Both registry trees are deleted first, so everything checked afterwards must have been
    // written by EnsureMimeDatabase.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"MIME");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".gif");
    EXPECT_EQ(DatabaseExtension(L"image/gif"), L"");
    EXPECT_TRUE(snapvue::EnsureMimeDatabase());
    EXPECT_EQ(DatabaseExtension(L"image/gif"), L".gif");
    EXPECT_EQ(DatabaseExtension(L"text/css"), L".css");
    snapvue::RegKey gif;
    std::wstring type;
    ASSERT_EQ(gif.Open(HKEY_CLASSES_ROOT, L".gif"), ERROR_SUCCESS);
    EXPECT_EQ(gif.QueryString(L"Content Type", type), ERROR_SUCCESS);
    EXPECT_EQ(type, L"image/gif");
}

// Values that already exist are kept, so text/html still maps to .xhtml. A custom type is found by
// its stored ".CUS" through the lookup "cus", and HKCR\.cus takes precedence once it exists.
TEST(MimeDatabase, SeedingKeepsExistingValuesAndTheDatabaseAnswersNewTypes) {
    snapvue::RegKey html, custom;
    ASSERT_EQ(html.Create(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type\\text/html"),
              ERROR_SUCCESS);
    ASSERT_EQ(html.SetString(L"Extension", L".xhtml"), ERROR_SUCCESS);
    ASSERT_EQ(
        custom.Create(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type\\application/x-custom"),
        ERROR_SUCCESS);
    ASSERT_EQ(custom.SetString(L"Extension", L".CUS"), ERROR_SUCCESS);

    EXPECT_TRUE(snapvue::EnsureMimeDatabase());
    EXPECT_EQ(DatabaseExtension(L"text/html"), L".xhtml");
    // Found through the database's "Extension" values, without case.
    EXPECT_EQ(snapvue::ContentTypeFromExtension(L"cus"), L"application/x-custom");
    EXPECT_EQ(snapvue::ContentTypeFromExtension(L".xhtml"), L"text/html");
    // HKCR\.<ext> answers first.
    snapvue::RegKey dotted;
    ASSERT_EQ(dotted.Create(HKEY_CLASSES_ROOT, L".cus"), ERROR_SUCCESS);
    ASSERT_EQ(dotted.SetString(L"Content Type", L"text/x-override"), ERROR_SUCCESS);
    EXPECT_EQ(snapvue::ContentTypeFromExtension(L"cus"), L"text/x-override");
}

TEST(MimeDatabase, FileNamesAndSniffedData) {
    // The extension is taken only from the last path component, with either kind of separator, so
    // the dots in the folder names are ignored.
    EXPECT_EQ(snapvue::ContentTypeFromFileName(L"/a/b.c/page.HTM"), L"text/html");
    EXPECT_EQ(snapvue::ContentTypeFromFileName(L"C:\\dir.x\\pic.png"), L"image/png");
    EXPECT_EQ(snapvue::ContentTypeFromFileName(L"/a/b.c/noextension"), L"");
    struct Case {
        std::string bytes;
        const wchar_t* type;
    } cases[] = {
        {"GIF89a\x01\x00", L"image/gif"},
        {"GIF87a", L"image/gif"},
        {"\x89PNG\r\n\x1a\n....", L"image/png"},
        {"\xFF\xD8\xFF\xE0", L"image/jpeg"},
        {"BM" + std::string(20, '\0'), L"image/bmp"},
        {"BM", L""},
        {"<html>", L""},
        {"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(snapvue::ContentTypeFromData(c.bytes.data(), c.bytes.size()), c.type);
    }
    // A null buffer gives an empty type even when its size is not zero.
    EXPECT_EQ(snapvue::ContentTypeFromData(nullptr, 4), L"");
}

}  // namespace
