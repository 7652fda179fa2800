/*
 * Tests the platform WinINet layer's InternetCanonicalizeUrlW. One table of URL and flag cases
 * checks percent decoding, dot-segment removal, encoding and browser mode. A second test checks
 * the buffer-size protocol and the rejection of bad arguments. Canonicalize wraps each call with a
 * 512-character buffer and keeps exactly the length the call reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wininet/wininet.h"

namespace {

// Decodes escapes without encoding the result again, so decoded characters such as spaces stay
// literal.
constexpr DWORD kDecode = ICU_DECODE | ICU_NO_ENCODE;

std::wstring Canonicalize(const wchar_t* url, DWORD flags) {
    wchar_t buffer[512];
    DWORD length = 512;
    // On success length holds the characters written without the NUL, so the string is built from
    // that count rather than by scanning for a terminator.
    EXPECT_TRUE(InternetCanonicalizeUrlW(url, buffer, &length, flags)) << GetLastError();
    return std::wstring(buffer, length);
}

TEST(InternetCanonicalizeUrl, DecodesCollapsesAndEncodesByFlags) {
    struct Case {
        const wchar_t* url;
        DWORD flags;
        const wchar_t* expected;
    } cases[] = {
        // Decoding: UTF-8 runs, Latin-1 bytes, kept "%00" and malformed escapes, one level only.
        {L"http://h/a%20b", kDecode, L"http://h/a b"},
        {L"http://h/%C3%A9t%C3%A9", kDecode, L"http://h/\u00e9t\u00e9"},
        {L"http://h/%E9t%e9", kDecode, L"http://h/\u00e9t\u00e9"},
        {L"http://h/%C3x", kDecode, L"http://h/\u00c3x"},
        {L"http://h/%F0%9F%98%80", kDecode, L"http://h/\U0001F600"},
        {L"http://h/a%00b%zz%4", kDecode, L"http://h/a%00b%zz%4"},
        {L"http://h/%2520", kDecode, L"http://h/%20"},
        {L"abc%41", kDecode, L"abcA"},
        {L"htlfp:K1*C:%5CS%5Ca%7Cb.htm*http*h/x", kDecode, L"htlfp:K1*C:\\S\\a|b.htm*http*h/x"},
        // Dot segments: only in the path of hierarchical URLs, not with ICU_NO_META.
        {L"http://h/a/./b/../c", kDecode, L"http://h/a/c"},
        {L"http://h/a/./b/../c", kDecode | ICU_NO_META, L"http://h/a/./b/../c"},
        {L"http://h/a/%2E%2E/b", kDecode, L"http://h/b"},
        {L"http://h/a/../../../b", kDecode, L"http://h/b"},
        {L"http://h/a/../b?x=/../y#/../z", kDecode, L"http://h/b?x=/../y#/../z"},
        {L"file:///C:/a/../../x.htm", kDecode, L"file:///C:/x.htm"},
        {L"file:///tmp/a/../x/", kDecode, L"file:///tmp/x/"},
        {L"htlfp:K1*C:\\S\\a/../b*http*h/x", kDecode, L"htlfp:K1*C:\\S\\a/../b*http*h/x"},
        {L"mailto:a/../b", kDecode, L"mailto:a/../b"},
        {L"C:\\dir\\..\\x", kDecode, L"C:\\dir\\..\\x"},
        // Encoding unless ICU_NO_ENCODE.
        {L"http://h/a b", 0, L"http://h/a%20b"},
        {L"http://h/\u00e9<>\"", 0, L"http://h/%C3%A9%3C%3E%22"},
        {L"http://h/a b<", ICU_ENCODE_SPACES_ONLY, L"http://h/a%20b<"},
        {L"http://h/100%", ICU_ENCODE_PERCENT, L"http://h/100%25"},
        {L"http://h/100%", 0, L"http://h/100%"},
        {L"http://h/a%20b", ICU_DECODE, L"http://h/a%20b"},
        // Browser mode leaves query and fragment alone, trailing blanks included.
        {L"http://h/a%20b?q=%20#f%20", kDecode | ICU_BROWSER_MODE, L"http://h/a b?q=%20#f%20"},
        {L"http://h/a b?q= ", ICU_BROWSER_MODE, L"http://h/a%20b?q= "},
        {L"http://h/x \t\r\n", kDecode, L"http://h/x"},
    };
    // Some worked results: %2520 decodes once to %20 and stops, and %C3 without a continuation
    // byte is taken as the single Latin-1 character it names. a/../../../b stops at the root,
    // giving /b. ICU_DECODE without ICU_NO_ENCODE encodes the decoded space again, giving back the
    // input.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << " flags " << std::hex << c.flags);
        EXPECT_EQ(Canonicalize(c.url, c.flags), c.expected);
    }
}

TEST(InternetCanonicalizeUrl, BufferProtocolAndBadInput) {
    const wchar_t* url = L"http://h/a%20b";  // decodes to 12 characters
    wchar_t buffer[32];
    for (wchar_t& c : buffer) c = L'#';

    DWORD length = 12;  // no room for the NUL
    SetLastError(0);
    EXPECT_FALSE(InternetCanonicalizeUrlW(url, buffer, &length, kDecode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // On ERROR_INSUFFICIENT_BUFFER, length becomes the size needed including the NUL, 12 + 1 = 13.
    // The buffer is left untouched, as the first '#' shows.
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(buffer[0], L'#');

    length = 0;
    // A null buffer with a length of 0 acts as a size query: it gives the same error and the same
    // 13.
    EXPECT_FALSE(InternetCanonicalizeUrlW(url, nullptr, &length, kDecode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 13u);

    length = 13;
    ASSERT_TRUE(InternetCanonicalizeUrlW(url, buffer, &length, kDecode));
    // Given 13 the call succeeds, and length drops to 12, the count without the NUL.
    EXPECT_EQ(length, 12u);
    EXPECT_STREQ(buffer, L"http://h/a b");

    struct Case {
        const char* name;
        LPCWSTR url;
        bool withBuffer;
        bool withLength;
        DWORD length;
        DWORD error;
    } cases[] = {
        {"null url", nullptr, true, true, 32, ERROR_INVALID_PARAMETER},
        {"null length", url, true, false, 0, ERROR_INVALID_PARAMETER},
        {"null buffer with a size", url, false, true, 32, ERROR_INVALID_PARAMETER},
        {"empty url", L"", true, true, 32, ERROR_INTERNET_INVALID_URL},
        {"blanks only", L"  \t", true, true, 32, ERROR_INTERNET_INVALID_URL},
    };
    // A null buffer is accepted only with a length of 0, so a null buffer with 32 is a parameter
    // error. Empty or blank-only input is instead refused as an invalid URL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD size = c.length;
        SetLastError(0);
        EXPECT_FALSE(InternetCanonicalizeUrlW(c.url, c.withBuffer ? buffer : nullptr,
                                              c.withLength ? &size : nullptr, kDecode));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
