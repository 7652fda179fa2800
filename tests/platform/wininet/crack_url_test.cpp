/*
 * Tests for InternetCrackUrlW, which splits a URL into scheme, host, port, user, password, path
 * and extra info. Each component is asked for in one of two forms. In pointer form, a null pointer
 * with a nonzero length gets back a pointer into the input and a length. In buffer form, the
 * caller's buffer gets a copy, unescaped when ICU_DECODE is given. The tests cover default ports
 * per scheme, file URLs, an explicit input length, and a too-small buffer, which changes only that
 * component's length. They also check that bad arguments, unrecognized schemes and invalid ports
 * are rejected with distinct errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wininet/wininet.h"

namespace {

// All components in pointer form.
URL_COMPONENTSW PointerForm() {
    // Value-initialization leaves every pointer null. dwStructSize must equal sizeof, because a
    // size 4 smaller is rejected in RejectsBadInput.
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of 1 with a null pointer asks for each of the six components in pointer form. A
    // component whose length stays 0 is not asked for and is left alone.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = 1;
    parts.dwPasswordLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    return parts;
}

// A pointer-form component as text; "(none)" when the URL lacks it.
std::wstring Text(LPWSTR pointer, DWORD length) {
    return pointer == nullptr ? std::wstring(L"(none)") : std::wstring(pointer, length);
}

TEST(InternetCrackUrl, SplitsSchemeAuthorityPathAndExtra) {
    struct Case {
        const wchar_t* url;
        INTERNET_SCHEME scheme;
        const wchar_t* schemeText;
        const wchar_t* host;
        INTERNET_PORT port;
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* path;
        const wchar_t* extra;
    } cases[] = {
        {L"http://h/x?q=1#f", INTERNET_SCHEME_HTTP, L"http", L"h", 80, L"(none)", L"(none)", L"/x",
         L"?q=1#f"},
        {L"HTTPS://User:Pw@Host:8443/a#f?g", INTERNET_SCHEME_HTTPS, L"HTTPS", L"Host", 8443,
         L"User", L"Pw", L"/a", L"#f?g"},
        {L"ftp://anon@h", INTERNET_SCHEME_FTP, L"ftp", L"h", 21, L"anon", L"(none)", L"", L""},
        {L"gopher://h/", INTERNET_SCHEME_GOPHER, L"gopher", L"h", 70, L"(none)", L"(none)", L"/",
         L""},
        {L"http://[::1]:81/x", INTERNET_SCHEME_HTTP, L"http", L"[::1]", 81, L"(none)", L"(none)",
         L"/x", L""},
        {L"http://h:/x", INTERNET_SCHEME_HTTP, L"http", L"h", 80, L"(none)", L"(none)", L"/x", L""},
        {L"http://h\\a\\b", INTERNET_SCHEME_HTTP, L"http", L"h", 80, L"(none)", L"(none)",
         L"\\a\\b", L""},
        {L"file:///C:/dir/p.htm", INTERNET_SCHEME_FILE, L"file", L"", 0, L"(none)", L"(none)",
         L"C:/dir/p.htm", L""},
        {L"file://C:/dir/p.htm", INTERNET_SCHEME_FILE, L"file", L"", 0, L"(none)", L"(none)",
         L"C:/dir/p.htm", L""},
        {L"file://C:\\dir\\p.htm", INTERNET_SCHEME_FILE, L"file", L"", 0, L"(none)", L"(none)",
         L"C:\\dir\\p.htm", L""},
        {L"file://server/share/p.htm", INTERNET_SCHEME_FILE, L"file", L"server", 0, L"(none)",
         L"(none)", L"/share/p.htm", L""},
        {L"file:///tmp/x#a", INTERNET_SCHEME_FILE, L"file", L"", 0, L"(none)", L"(none)", L"/tmp/x",
         L"#a"},
        {L"file:C:/x", INTERNET_SCHEME_FILE, L"file", L"(none)", 0, L"(none)", L"(none)", L"C:/x",
         L""},
        {L"mailto:a@b.c", INTERNET_SCHEME_MAILTO, L"mailto", L"(none)", 0, L"(none)", L"(none)",
         L"a@b.c", L""},
        {L"javascript:go()", INTERNET_SCHEME_JAVASCRIPT, L"javascript", L"(none)", 0, L"(none)",
         L"(none)", L"go()", L""},
        {L"res://mod.dll/page.htm", INTERNET_SCHEME_RES, L"res", L"mod.dll", 0, L"(none)",
         L"(none)", L"/page.htm", L""},
        {L"htlfp:K1*C:\\f*http*h/x", INTERNET_SCHEME_UNKNOWN, L"htlfp", L"(none)", 0, L"(none)",
         L"(none)", L"K1*C:\\f*http*h/x", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url);
        // Each row gets a fresh struct, because a successful call overwrites the pointers and
        // lengths that pointer form relies on.
        URL_COMPONENTSW parts = PointerForm();
        // An input length of 0 means the URL is NUL-terminated and is measured by the call.
        ASSERT_TRUE(InternetCrackUrlW(c.url, 0, 0, &parts)) << GetLastError();
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(Text(parts.lpszScheme, parts.dwSchemeLength), c.schemeText);
        EXPECT_EQ(Text(parts.lpszHostName, parts.dwHostNameLength), c.host);
        EXPECT_EQ(Text(parts.lpszUserName, parts.dwUserNameLength), c.user);
        EXPECT_EQ(Text(parts.lpszPassword, parts.dwPasswordLength), c.password);
        EXPECT_EQ(Text(parts.lpszUrlPath, parts.dwUrlPathLength), c.path);
        EXPECT_EQ(Text(parts.lpszExtraInfo, parts.dwExtraInfoLength), c.extra);
    }
}

TEST(InternetCrackUrl, PointerFormPointsIntoTheInputAndHonoursItsLength) {
    const wchar_t* url = L"http://host.example/abcdef";
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    ASSERT_TRUE(InternetCrackUrlW(url, 22, 0, &parts));
    // The pointer lies inside the caller's own string at offset 7, not in a copy, and lengths
    // count wide characters.
    EXPECT_EQ(parts.lpszHostName, url + 7);
    EXPECT_EQ(parts.dwHostNameLength, 12u);
    EXPECT_EQ(parts.lpszUrlPath, url + 19);
    EXPECT_EQ(parts.dwUrlPathLength, 3u);  // "/ab": the rest lies beyond the given length
    // Components not asked for are left alone.
    EXPECT_EQ(parts.lpszScheme, nullptr);
    EXPECT_EQ(parts.dwSchemeLength, 0u);
}

TEST(InternetCrackUrl, BuffersReceiveCopiesDecodedOnRequest) {
    // The user name, path and query each hold an escape, so the two calls can show copies with and
    // without decoding.
    const wchar_t* url = L"http://u%20x@h/a%20b?q=%41";
    wchar_t host[16], user[16], path[16], extra[16];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    // Buffer form: each buffer's length goes in as its capacity of 16 characters.
    parts.lpszHostName = host, parts.dwHostNameLength = 16;
    parts.lpszUserName = user, parts.dwUserNameLength = 16;
    parts.lpszUrlPath = path, parts.dwUrlPathLength = 16;
    parts.lpszExtraInfo = extra, parts.dwExtraInfoLength = 16;
    // With flags 0, escapes are kept, so the path is "/a%20b" with length 6, which excludes the
    // NUL.
    ASSERT_TRUE(InternetCrackUrlW(url, 0, 0, &parts));
    EXPECT_STREQ(host, L"h");
    EXPECT_EQ(parts.dwHostNameLength, 1u);
    EXPECT_STREQ(path, L"/a%20b");
    EXPECT_EQ(parts.dwUrlPathLength, 6u);

    // The first call replaced each length with the copied count, so they are reset to the full
    // capacity before the buffers are reused.
    parts.dwHostNameLength = parts.dwUserNameLength = 16;
    parts.dwUrlPathLength = parts.dwExtraInfoLength = 16;
    // ICU_DECODE unescapes each copied component: "%20" becomes a space and "%41" becomes 'A', so
    // the path length drops from 6 to 4.
    ASSERT_TRUE(InternetCrackUrlW(url, 0, ICU_DECODE, &parts));
    EXPECT_STREQ(user, L"u x");
    EXPECT_STREQ(path, L"/a b");
    EXPECT_EQ(parts.dwUrlPathLength, 4u);
    EXPECT_STREQ(extra, L"?q=A");
}

TEST(InternetCrackUrl, TooSmallBufferChangesOnlyItsLength) {
    // Each buffer holds a marker that fills it exactly, so any write by a failing call would show.
    wchar_t host[4] = L"old", path[2] = L"o";
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host, parts.dwHostNameLength = 4;
    parts.lpszUrlPath = path, parts.dwUrlPathLength = 2;
    parts.nPort = 7;
    SetLastError(0);
    // The host "abc" fits in 4 characters with its NUL, but the path "/long" needs 6 and has only
    // 2.
    EXPECT_FALSE(InternetCrackUrlW(L"http://abc/long", 0, 0, &parts));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Only the failing component's length changes, to 5 characters plus the NUL. The host keeps
    // its 4 rather than the 1 it would get on success, and no buffer or nPort is written.
    EXPECT_EQ(parts.dwUrlPathLength, 6u);
    EXPECT_EQ(parts.dwHostNameLength, 4u);
    EXPECT_STREQ(host, L"old");
    EXPECT_STREQ(path, L"o");
    EXPECT_EQ(parts.nPort, 7);
}

TEST(InternetCrackUrl, RejectsBadInput) {
    // withParts false passes a null struct; the other rows use a struct 4 bytes short, an empty or
    // schemeless text, a drive path, a scheme starting with a digit, and ports over 65535 or not
    // numeric.
    struct Case {
        const wchar_t* url;
        bool withParts;
        DWORD structSize;
        DWORD error;
    } cases[] = {
        {nullptr, true, sizeof(URL_COMPONENTSW), ERROR_INVALID_PARAMETER},
        {L"http://h/", false, sizeof(URL_COMPONENTSW), ERROR_INVALID_PARAMETER},
        {L"http://h/", true, sizeof(URL_COMPONENTSW) - 4, ERROR_INVALID_PARAMETER},
        {L"", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"no scheme", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"C:\\dir\\x.htm", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"1http://h/", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"http://h:99999/", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_INVALID_URL},
        {L"http://h:65536/", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_INVALID_URL},
        {L"http://h:8a/", true, sizeof(URL_COMPONENTSW), ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.url ? c.url : L"(null)") << " size " << c.structSize);
        // The rows start from pointer form, so the struct is otherwise valid and only the given
        // size or URL can be at fault.
        URL_COMPONENTSW parts = PointerForm();
        parts.dwStructSize = c.structSize;
        SetLastError(0);
        EXPECT_FALSE(InternetCrackUrlW(c.url, 0, 0, c.withParts ? &parts : nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
