/*
 * Checks that ContentTypeFromMimeDatabase maps an extension, given without its dot and in any
 * case, to the content type whose registry Extension value matches. It also checks that the lookup
 * follows types added to and removed from the MIME database, and that unknown or empty extensions
 * give empty text.
 */
#include "protocol/content_type.h"

#include <gtest/gtest.h>

#include "platform/registry/reg_key.h"

namespace {

// Each test program has a registry store of its own, so the database may be changed here.
TEST(ContentType, FollowsTypesAddedToAndRemovedFromTheDatabase) {
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L"GIF"), L"image/gif");
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L"zzq"), L"");
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L""), L"");

    const wchar_t* added = L"MIME\\Database\\Content Type\\application/x-zzq";
    {
        snapvue::RegKey type;
        ASSERT_EQ(type.Create(HKEY_CLASSES_ROOT, added), ERROR_SUCCESS);
        // The type is stored as ".ZZQ" with its dot and in capitals, yet the lookup for "zzq"
        // finds it.
        ASSERT_EQ(type.SetString(L"Extension", L".ZZQ"), ERROR_SUCCESS);
    }
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L"zzq"), L"application/x-zzq");

    // Once the type's key tree is deleted the lookup fails again, while built-in types such as css
    // still resolve.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, added), ERROR_SUCCESS);
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L"zzq"), L"");
    EXPECT_EQ(snapvue::ContentTypeFromMimeDatabase(L"css"), L"text/css");
}

}  // namespace
