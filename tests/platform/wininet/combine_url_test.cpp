/*
 * Table-driven tests resolve a relative reference against a base with InternetCombineUrlW and
 * compare the whole result. The cases cover RFC 3986 resolution, the ICU_NO_ENCODE and ICU_DECODE
 * flags, characters a strict parser rejects, backslashes by scheme, and file URLs in Windows form.
 * The second test covers the buffer protocol: a short buffer fails with ERROR_INSUFFICIENT_BUFFER,
 * reports the size it needs and leaves the buffer as it was. It also checks that null arguments,
 * bases that are not absolute URLs and non-numeric ports each fail with their own last-error code.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wininet/wininet.h"

namespace {

TEST(InternetCombineUrl, ResolvesReferences) {
    struct Case {
        const wchar_t* base;
        const wchar_t* relative;
        DWORD flags;
        const wchar_t* expected;
    } cases[] = {
        // RFC 3986 resolution.
        {L"http://h/a/b/c.htm", L"d.htm", 0, L"http://h/a/b/d.htm"},
        {L"http://h/a/b/c.htm", L"../d.htm", 0, L"http://h/a/d.htm"},
        {L"http://h/a/b/c.htm", L"./", 0, L"http://h/a/b/"},
        {L"http://h/a/b/c.htm", L"/x/y", 0, L"http://h/x/y"},
        {L"http://h/a/b/c.htm", L"//o/p", 0, L"http://o/p"},
        {L"http://h/a/b/c.htm?q", L"?r", 0, L"http://h/a/b/c.htm?r"},
        {L"http://h/a/b/c.htm#f", L"#g", 0, L"http://h/a/b/c.htm#g"},
        {L"http://h/a/b/c.htm#f", L"", 0, L"http://h/a/b/c.htm"},
        {L"http://h/a/b/c.htm", L"https://o/x/../y", 0, L"https://o/y"},
        {L"http://h/a/b/c.htm", L"javascript:void(0)", 0, L"javascript:void(0)"},
        {L"http://h/a/", L"../../../x", 0, L"http://h/x"},
        {L"http://[::1]:8080/a/", L"b", 0, L"http://[::1]:8080/a/b"},
        // Spaces come out as %20 unless ICU_NO_ENCODE; escapes stay unless ICU_DECODE.
        {L"http://h/a/", L"img/a b.gif", 0, L"http://h/a/img/a%20b.gif"},
        {L"http://h/a/", L"img/a b.gif", ICU_NO_ENCODE, L"http://h/a/img/a b.gif"},
        {L"http://h/a/", L"x%20y.htm", ICU_NO_ENCODE, L"http://h/a/x%20y.htm"},
        {L"http://h/a/", L"x%20y.htm", ICU_DECODE | ICU_NO_ENCODE, L"http://h/a/x y.htm"},
        {L"http://h/a/", L"x%2F..%2Fy", ICU_NO_ENCODE, L"http://h/a/x%2F..%2Fy"},
        // Characters a strict parser rejects are carried through.
        {L"http://h/\u00e9/", L"\u00fc.htm", ICU_NO_ENCODE, L"http://h/\u00e9/\u00fc.htm"},
        {L"http://h/\u00e9/", L"\u00fc.htm", 0, L"http://h/%C3%A9/%C3%BC.htm"},
        {L"http://h/a/", L"x|y*z<<t.htm", ICU_NO_ENCODE, L"http://h/a/x|y*z<<t.htm"},
        {L"http://h/a/", L"b.htm#one#two", ICU_NO_ENCODE, L"http://h/a/b.htm#one#two"},
        {L"http://h/a/", L"b[1].htm", ICU_NO_ENCODE, L"http://h/a/b[1].htm"},
        // Backslashes separate segments in file, ftp, http and https paths, not in queries.
        {L"http://h/a\\b\\c.htm", L"d.htm", 0, L"http://h/a/b/d.htm"},
        {L"http://h/a/c.htm?x=\\y", L"d.htm?p=\\q", ICU_NO_ENCODE, L"http://h/a/d.htm?p=\\q"},
        {L"foo://h/a/", L"b\\c", ICU_NO_ENCODE, L"foo://h/a/b\\c"},
        // File URLs as snapshots saved on Windows hold them.
        {L"file:///C:/dir/page.htm", L"img/a.gif", 0, L"file:///C:/dir/img/a.gif"},
        {L"file:///C:/dir/page.htm", L"..\\x.htm", 0, L"file:///C:/x.htm"},
        {L"file:///C:/dir/sub/page.htm", L"..\\img\\a.gif", 0, L"file:///C:/dir/img/a.gif"},
        {L"file:///C:\\dir\\page.htm", L"b.htm", 0, L"file:///C:/dir/b.htm"},
        {L"file://C:/dir/page.htm", L"b.htm", 0, L"file://C:/dir/b.htm"},
        {L"file://server/share/page.htm", L"b.htm", 0, L"file://server/share/b.htm"},
        {L"file:///C:/dir/", L"/x.htm", 0, L"file:///x.htm"},
        {L"file:///C:/dir/page.htm\\", L"img/a.gif", 0, L"file:///C:/dir/page.htm/img/a.gif"},
        {L"file:///C:/my dir/page.htm", L"b c.htm", 0, L"file:///C:/my%20dir/b%20c.htm"},
        {L"file:///C:/my dir/page.htm", L"b c.htm", ICU_NO_ENCODE, L"file:///C:/my dir/b c.htm"},
        {L"file:///C:/my%20dir/page.htm", L"b%20c.htm", ICU_DECODE | ICU_NO_ENCODE,
         L"file:///C:/my dir/b c.htm"},
        {L"file:///tmp/snap/page.htm", L"../other/x.htm", 0, L"file:///tmp/other/x.htm"},
    };
    for (const Case& c : cases) {
        // The trace prints base, relative and flags in hex, so a failing row can be told apart
        // from the others in the table.
        SCOPED_TRACE(testing::Message()
                     << c.base << " + " << c.relative << " flags " << std::hex << c.flags);
        wchar_t buffer[256];
        DWORD length = 256;
        // ASSERT stops the loop at the first failed call, and the last error is printed with it.
        ASSERT_TRUE(InternetCombineUrlW(c.base, c.relative, buffer, &length, c.flags))
            << GetLastError();
        EXPECT_EQ(std::wstring(buffer, length), c.expected);
        // This proves the terminator sits right after the counted characters, so the returned
        // length excludes the NUL.
        EXPECT_EQ(buffer[length], L'\0');
    }
}

TEST(InternetCombineUrl, BufferProtocolAndBadInput) {
    const wchar_t* base = L"http://h/a/";
    // The buffer is pre-filled so the check at 81 can show that a failing call writes nothing into
    // it.
    wchar_t buffer[32] = L"untouched";
    DWORD length = 13;  // "http://h/a/bc" needs 14 with its NUL
    // The last error is cleared first so the check at 79 sees only a code set by this call.
    SetLastError(0);
    EXPECT_FALSE(InternetCombineUrlW(base, L"bc", buffer, &length, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // On this failure the length is the size needed including the NUL, 13 characters plus 1,
    // unlike the success path where it excludes the NUL.
    EXPECT_EQ(length, 14u);
    EXPECT_STREQ(buffer, L"untouched");

    // withBuffer and withLength choose whether the buffer and length pointers are passed as null;
    // a null buffer with a size of 32 still counts as an invalid parameter.
    struct Case {
        const char* name;
        const wchar_t* base;
        const wchar_t* relative;
        bool withBuffer;
        bool withLength;
        DWORD error;
    } cases[] = {
        {"null base", nullptr, L"x", true, true, ERROR_INVALID_PARAMETER},
        {"null relative", base, nullptr, true, true, ERROR_INVALID_PARAMETER},
        {"null length", base, L"x", true, false, ERROR_INVALID_PARAMETER},
        {"null buffer with a size", base, L"x", false, true, ERROR_INVALID_PARAMETER},
        {"relative base", L"dir/page.htm", L"x", true, true, ERROR_INTERNET_INVALID_URL},
        {"drive path as base", L"C:\\dir\\page.htm", L"x", true, true, ERROR_INTERNET_INVALID_URL},
        {"bad port in base", L"http://h:port/a", L"x", true, true, ERROR_INTERNET_INVALID_URL},
        {"bad port in relative", base, L"//o:port/x", true, true, ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is reset on every row because a failed call may overwrite it.
        DWORD size = 32;
        SetLastError(0);
        EXPECT_FALSE(InternetCombineUrlW(c.base, c.relative, c.withBuffer ? buffer : nullptr,
                                         c.withLength ? &size : nullptr, 0));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
