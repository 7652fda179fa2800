/*
 * Checks the htlfp URL codec. BuildHtlfpUrl turns a key, a file path, a captured address and an
 * optional content type into the form "htlfp:key*file<<type*scheme*rest", and the getters take
 * that form apart again. The cases pin down several behaviours: "#" is written as "|", the last
 * fragment is dropped, "://" and "*" are swapped, and the file is decoded once while the key and
 * type stay raw. They also cover what happens without the exact prefix, under force, with missing
 * separators and with over-long addresses. DecodeHtlfpUrl and GetSecurityDomain are checked
 * against real files and against plain addresses.
 */
#include "protocol/htlfp_url.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace snapvue;

// Built from (key, file, captured address, content type), then taken apart by every getter.
TEST(HtlfpUrl, BuildsAndTakesApart) {
    // One row per input. url is the expected built form. capturedBack is what GetCapturedUrl
    // rejoins from it, domain is what GetSecurityDomain derives, and rebuilt is RebuildHtlfpUrl
    // with an empty type. For the first row, "a#b.htm" is stored as "a|b.htm" but read back as
    // "a#b.htm", and "#frag" is missing from both url and capturedBack.
    struct Case {
        const char* name;
        const wchar_t* key;
        const wchar_t* file;
        const wchar_t* captured;
        const wchar_t* type;
        const wchar_t* url;
        const wchar_t* capturedBack;
        const wchar_t* domain;
        const wchar_t* rebuilt;  // without content type
    } cases[] = {
        {"hash in the file becomes a bar, the fragment goes", L"K1", L"C:\\S\\a#b.htm",
         L"http://H/x?q=1#frag", L"", L"htlfp:K1*C:\\S\\a|b.htm*http*H/x?q=1", L"http://H/x?q=1",
         L"H:80", L"htlfp:K1*C:\\S\\a|b.htm*http*H/x?q=1"},
        {"content type after the file", L"K1", L"C:\\S\\f1.htm", L"http://H/P/x.htm#top",
         L"text/html", L"htlfp:K1*C:\\S\\f1.htm<<text/html*http*H/P/x.htm", L"http://H/P/x.htm",
         L"H:80", L"htlfp:K1*C:\\S\\f1.htm*http*H/P/x.htm"},
        {"cut at the last hash keeps the first fragment", L"K1", L"C:\\f.htm",
         L"https://h:8443/p#one#two", L"", L"htlfp:K1*C:\\f.htm*https*h:8443/p#one",
         L"https://h:8443/p#one", L"h:8443", L"htlfp:K1*C:\\f.htm*https*h:8443/p"},
        {"no \"://\": split at the first colon", L"K2", L"C:\\m.htm", L"mailto:a@b.c", L"",
         L"htlfp:K2*C:\\m.htm*mailto*a@b.c", L"mailto://a@b.c", L"b.c:0",
         L"htlfp:K2*C:\\m.htm*mailto*a@b.c"},
        {"no colon: empty scheme", L"K3", L"C:\\n.htm", L"nocolon/page.htm", L"",
         L"htlfp:K3*C:\\n.htm**nocolon/page.htm", L"://nocolon/page.htm", L"",
         L"htlfp:K3*C:\\n.htm**nocolon/page.htm"},
        {"stars in the rest become \"://\"", L"K4", L"C:\\f.htm", L"http://h/a*b", L"",
         L"htlfp:K4*C:\\f.htm*http*h/a*b", L"http://h/a://b", L"h:80",
         L"htlfp:K4*C:\\f.htm*http*h/a://b"},
        {"captured address decoded until stable", L"K5", L"C:\\f.htm", L"http://h/a%2520b.htm", L"",
         L"htlfp:K5*C:\\f.htm*http*h/a b.htm", L"http://h/a b.htm", L"h:80",
         L"htlfp:K5*C:\\f.htm*http*h/a b.htm"},
        {"file address", L"K6", L"C:\\S\\page.htm", L"file:///C:/S/page.htm", L"",
         L"htlfp:K6*C:\\S\\page.htm*file*/C:/S/page.htm", L"file:///C:/S/page.htm", L"localhost:0",
         L"htlfp:K6*C:\\S\\page.htm*file*/C:/S/page.htm"},
        {"ftp address", L"K7", L"f.htm", L"ftp://h/x", L"", L"htlfp:K7*f.htm*ftp*h/x", L"ftp://h/x",
         L"h:21", L"htlfp:K7*f.htm*ftp*h/x"},
        {"percent signs of the file survive the one decoding", L"K10", L"/srv/50%/a%41b%.htm",
         L"http://h/x", L"", L"htlfp:K10*/srv/50%25/a%2541b%25.htm*http*h/x", L"http://h/x",
         L"h:80", L"htlfp:K10*/srv/50%25/a%2541b%25.htm*http*h/x"},
        {"stars and angle brackets of the file survive too", L"K11", L"/srv/a*b/c<<d>.htm",
         L"http://h/x", L"", L"htlfp:K11*/srv/a%2Ab/c%3C%3Cd>.htm*http*h/x", L"http://h/x", L"h:80",
         L"htlfp:K11*/srv/a%2Ab/c%3C%3Cd>.htm*http*h/x"},
        {"white space ending the file name stays", L"K12", L"/srv/a b \n", L"http://h/x",
         L"text/html", L"htlfp:K12*/srv/a b \n<<text/html*http*h/x", L"http://h/x", L"h:80",
         L"htlfp:K12*/srv/a b \n*http*h/x"},
        {"empty file name", L"K8", L"", L"http://h/x.htc", L"", L"htlfp:K8**http*h/x.htc",
         L"http://h/x.htc", L"h:80", L"htlfp:K8**http*h/x.htc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring url = BuildHtlfpUrl(c.key, c.file, c.captured, c.type);
        EXPECT_EQ(url, c.url);
        EXPECT_TRUE(IsSnapshotUrl(url.c_str()));
        EXPECT_EQ(GetHtlfpKey(url, false), c.key);
        EXPECT_EQ(GetHtlfpFileName(url, false), c.file);
        // Only the empty-file row has an empty file field, so this must be false for every other
        // row.
        EXPECT_EQ(IsHtlfpFileNameEmpty(url), *c.file == L'\0');
        EXPECT_EQ(GetHtlfpContentType(url, false), c.type);
        EXPECT_EQ(GetCapturedUrl(url), c.capturedBack);
        EXPECT_EQ(GetSecurityDomain(url), c.domain);
        // Rebuilding swaps the content type and rebuilds the rest from the captured address.
        const std::wstring css = RebuildHtlfpUrl(url, L"text/css", false);
        EXPECT_EQ(GetHtlfpContentType(css, false), L"text/css");
        EXPECT_EQ(GetHtlfpFileName(css, false), c.file);
        EXPECT_EQ(RebuildHtlfpUrl(url, L"", false), c.rebuilt);
    }
    // The key-only form leaves the file field empty, giving "**", and drops the fragment just as
    // the full builder does.
    EXPECT_EQ(BuildHtlfpUrlForKey(L"K9", L"http://h/x#f"), L"htlfp:K9**http*h/x");
}

TEST(HtlfpUrl, KeyAndTypeAreRawTheFileNameIsDecoded) {
    // Only the file field is percent-decoded: "%5C" gives "\", "%20" a space and "%7C" a "|",
    // which then reads back as "#". The key "K%31", the type "text%2Fhtml" and the captured rest
    // "x%20y" are returned as written.
    const std::wstring url = L"htlfp:K%31*C:%5CS%5Ca%20b%7Cc.htm<<text%2Fhtml*http*h/x%20y";
    EXPECT_EQ(GetHtlfpKey(url, false), L"K%31");
    EXPECT_EQ(GetHtlfpFileName(url, false), L"C:\\S\\a b#c.htm");
    EXPECT_EQ(GetHtlfpContentType(url, false), L"text%2Fhtml");
    EXPECT_EQ(GetCapturedUrl(url), L"http://h/x%20y");
    // The "#" rule covers the key as well; the key comes back with its bar.
    EXPECT_EQ(GetHtlfpKey(BuildHtlfpUrl(L"K#1", L"f", L"http://h/", L""), false), L"K|1");
}

// The prefix counts only when it is exactly lowercase "htlfp:" at index 0. Otherwise there is no
// key or type, Rebuild gives empty and GetCapturedUrl returns the input itself. GetHtlfpFileName
// still decodes and normalises the whole input, so "a%20b/../c" becomes "c".
TEST(HtlfpUrl, OnlyThePrefixAtPositionZeroCounts) {
    struct Case {
        const wchar_t* url;
        const wchar_t* fileName;  // the decoded input
    } cases[] = {
        {L"xhtlfp:K1*C:%5Cf.htm<<text/html*http*h/x", L"xhtlfp:K1*C:\\f.htm<<text/html*http*h/x"},
        {L"HTLFP:K1*C:\\f.htm*http*h/x", L"HTLFP:K1*C:\\f.htm*http*h/x"},
        {L"http://h/a%20b/../c", L"http://h/c"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url);
        EXPECT_EQ(GetHtlfpKey(c.url, false), L"");
        EXPECT_EQ(GetHtlfpContentType(c.url, false), L"");
        EXPECT_EQ(GetHtlfpFileName(c.url, false), c.fileName);
        EXPECT_EQ(GetCapturedUrl(c.url), c.url);
        EXPECT_EQ(RebuildHtlfpUrl(c.url, L"text/html", false), L"");
        EXPECT_FALSE(IsSnapshotUrl(c.url));
    }
    EXPECT_FALSE(IsSnapshotUrl(nullptr));
    // A URL with the prefix but an empty key is not taken as a snapshot URL.
    EXPECT_FALSE(IsSnapshotUrl(L"htlfp:*C:\\f.htm*http*h/x"));
}

// With force, the first six characters are skipped as if they were the prefix, whatever they hold.
// So "abcdef" is passed over and the key starts at "K1".
TEST(HtlfpUrl, ForceSkipsThePrefixCheck) {
    const std::wstring url = L"abcdefK1*C:%5Cf.htm<<text/css*http*h/x";
    EXPECT_EQ(GetHtlfpKey(url, true), L"K1");
    EXPECT_EQ(GetHtlfpFileName(url, true), L"C:\\f.htm");
    EXPECT_EQ(GetHtlfpContentType(url, true), L"text/css");
    // The captured address is only ever read from a real htlfp URL.
    EXPECT_EQ(RebuildHtlfpUrl(url, L"", true),
              L"htlfp:K1*C:\\f.htm*abcdefK1*C*\\f.htm<<text/css*http*h/x");
    // Inputs of six characters or fewer leave nothing after the skipped prefix, so all three
    // fields come back empty.
    for (const wchar_t* shortUrl : {L"", L"ab", L"abcdef"}) {
        SCOPED_TRACE(testing::Message() << shortUrl);
        EXPECT_EQ(GetHtlfpKey(shortUrl, true), L"");
        EXPECT_EQ(GetHtlfpFileName(shortUrl, true), L"");
        EXPECT_EQ(GetHtlfpContentType(shortUrl, true), L"");
    }
}

// Inputs that lack separators, or carry "<<" in the captured address.
TEST(HtlfpUrl, MalformedUrlsGiveEmptyFields) {
    // The rows show which separator each field needs. The key needs none. The file needs a
    // following "*" or "<<" as well as a captured part: "htlfp:K1*C:\f.htm" yields no file. The
    // captured part starts after the star that follows the file. A "<<" inside the captured part
    // is neither taken as a type nor kept out of it, and its "*" still turns into "://".
    struct Case {
        const wchar_t* url;
        const wchar_t* key;
        const wchar_t* file;
        const wchar_t* type;
        const wchar_t* captured;
    } cases[] = {
        {L"htlfp:", L"", L"", L"", L""},
        {L"htlfp:K1", L"K1", L"", L"", L""},
        {L"htlfp:K1*C:\\f.htm", L"K1", L"", L"", L""},
        {L"htlfp:K1*C:\\f.htm<<text/html", L"K1", L"C:\\f.htm", L"text/html", L""},
        {L"htlfp:K1*C:\\f.htm*http", L"K1", L"C:\\f.htm", L"", L"http"},
        {L"htlfp:K1*C:\\f.htm*http*h/q?a=<<b*c", L"K1", L"C:\\f.htm", L"", L"http://h/q?a=<<b://c"},
        {L"htlfp:K1*C:\\f.htm<<text/css*http*h/q?a=<<b", L"K1", L"C:\\f.htm", L"text/css",
         L"http://h/q?a=<<b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url);
        EXPECT_EQ(GetHtlfpKey(c.url, false), c.key);
        EXPECT_EQ(GetHtlfpFileName(c.url, false), c.file);
        EXPECT_EQ(GetHtlfpContentType(c.url, false), c.type);
        EXPECT_EQ(GetCapturedUrl(c.url), c.captured);
    }
    // A "<<" that decoding brings into the captured address stays out of the file name.
    const std::wstring url = BuildHtlfpUrl(L"K1", L"C:\\f.htm", L"http://h/q?a=%3C%3Cb", L"");
    EXPECT_EQ(url, L"htlfp:K1*C:\\f.htm*http*h/q?a=<<b");
    EXPECT_EQ(GetHtlfpFileName(url, false), L"C:\\f.htm");
    EXPECT_EQ(GetHtlfpContentType(url, false), L"");
}

// Past some length, the captured address is copied without canonicalising, so its "%20" survives.
// The 8000-character address lies under that limit and has "%20" decoded to a space; the
// 9000-character one lies over it.
TEST(HtlfpUrl, CapturedAddressTooLongToCanonicalizeIsUsedAsItIs) {
    const std::wstring captured = L"http://h/" + std::wstring(9000, L'a') + L"%20b";
    const std::wstring url = BuildHtlfpUrl(L"K1", L"f", captured, L"");
    EXPECT_EQ(url, L"htlfp:K1*f*http*" + captured.substr(7));
    const std::wstring shorter = L"http://h/" + std::wstring(8000, L'a') + L"%20b";
    EXPECT_EQ(BuildHtlfpUrl(L"K1", L"f", shorter, L""),
              L"htlfp:K1*f*http*h/" + std::wstring(8000, L'a') + L" b");
}

TEST(HtlfpUrl, DecodeDropsTheTrailingSeparatorOfExistingFilesOnly) {
    test::TempDir dir;
    dir.WriteFile("page.htm", "<p>");
    dir.WriteFile("a b.htm", "<p>");
    dir.WriteFile("folder/x.htm", "<p>");
    // "file:///tmp/..." as captured: "file" "*" then the rest after "://".
    const std::wstring root = Utf8ToWide(dir.Path().string());
    // rest is what follows "file*" in the htlfp form; expected is the whole decoded URL.
    struct Case {
        std::wstring rest;
        std::wstring expected;
    } cases[] = {
        {root + L"/page.htm/", L"file://" + root + L"/page.htm"},
        {root + L"/page.htm\\", L"file://" + root + L"/page.htm"},
        {root + L"/a%20b.htm/", L"file://" + root + L"/a%20b.htm"},
        {root + L"/folder/", L"file://" + root + L"/folder/"},
        {root + L"/missing.htm/", L"file://" + root + L"/missing.htm/"},
        {root + L"/page.htm", L"file://" + root + L"/page.htm"},
        {L"/", L"file:///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rest);
        std::wstring url = L"htlfp:K1*F*file*" + c.rest;
        EXPECT_EQ(DecodeHtlfpUrl(&url), S_OK);
        EXPECT_EQ(url, c.expected);
        // The domain of every file address is "localhost:0", whatever the path or trailing
        // separator.
        EXPECT_EQ(GetSecurityDomain(L"htlfp:K1*F*file*" + c.rest), L"localhost:0");
    }
    // A null pointer is refused. A plain, non-htlfp URL is accepted and left exactly as it was,
    // trailing slash included.
    EXPECT_EQ(DecodeHtlfpUrl(nullptr), E_POINTER);
    std::wstring other = L"http://h/x/";
    EXPECT_EQ(DecodeHtlfpUrl(&other), S_OK);
    EXPECT_EQ(other, L"http://h/x/");
}

// For addresses with a host, the domain is host:port: the user info is dropped, the case is kept
// and the scheme's default port fills in (80 for http). File addresses give "localhost:0". An
// empty host, a port above 65535, schemes without a host and unsplittable text all give empty.
TEST(HtlfpUrl, SecurityDomainOfPlainAndUnsplittableAddresses) {
    struct Case {
        const wchar_t* url;
        const wchar_t* domain;
    } cases[] = {
        {L"http://h/x", L"h:80"},
        {L"https://u:p@Host:444/x", L"Host:444"},
        {L"file:///C:/x.htm", L"localhost:0"},
        {L"htlfp:K1*f*mailto*", L""},
        {L"htlfp:K1*f*http*", L""},
        {L"htlfp:K1*f*http*h:99999/x", L""},
        {L"javascript:go()", L""},
        {L"nonsense", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url);
        EXPECT_EQ(GetSecurityDomain(c.url), c.domain);
    }
}

}  // namespace
