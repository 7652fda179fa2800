/*
 * Tests URL combining and parsing, each of which first asks the handler of the URL's scheme and
 * falls back to default rules when that handler returns INET_E_DEFAULT_ACTION. The fixture
 * registers the testprotocol module for "reg:" in the registry and a fake namespace for "ns:",
 * whose CombineUrl maps "page:" relatives through mapPrefix. Every case is run through both the
 * std::wstring wrapper and the buffer-based CoInternet API, and both must give the same text.
 * Further cases cover null arguments, URLs without a scheme, buffers that are too small and the
 * ICU_NO_ENCODE flag.
 */
#include "platform/urlmon/url_info.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "platform/wininet/wininet.h"
#include "tests/fixtures/modules/testprotocol/testprotocol.h"
#include "tests/platform/urlmon/url_test_support.h"

namespace {

using urltest::FakeConfig;

class UrlInfo : public testing::Test {
protected:
    // Members are initialised before SetUp runs, so m_nameSpace is already registered here.
    void SetUp() override {
        // testprotocol.so serves "reg:" URLs; a fake namespace handler serves "ns:" URLs.
        std::wstring clsid = snapvue::FormatGuid(testprotocol::kRegisteredProtocolClsid);
        snapvue::RegKey server, handler;
        ASSERT_EQ(
            server.Create(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str()),
            ERROR_SUCCESS);
        ASSERT_EQ(server.SetString(nullptr, testprotocol::kModuleName), ERROR_SUCCESS);
        ASSERT_EQ(handler.Create(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\reg"), ERROR_SUCCESS);
        ASSERT_EQ(handler.SetString(L"CLSID", clsid), ERROR_SUCCESS);
        // Setting mapPrefix after registration still works because FakeProtocol::CombineUrl reads
        // it from the shared config at call time.
        m_config->mapPrefix = L"ns://mapped-by-namespace/";
    }

    snapvue::ComInitializer m_com;
    std::shared_ptr<FakeConfig> m_config = std::make_shared<FakeConfig>();
    // The members are destroyed in reverse order, so the namespace is unregistered before m_com
    // uninitialises COM.
    urltest::ScopedNameSpace m_nameSpace{m_config, L"ns"};
};

TEST_F(UrlInfo, CombineAsksTheBaseUrlsHandlerThenResolves) {
    struct Case {
        const wchar_t* base;
        const wchar_t* relative;
        const wchar_t* expected;
    } cases[] = {
        // The handlers map what they know.
        {L"ns://host/dir/a.htm", L"page:x.htm", L"ns://mapped-by-namespace/x.htm"},
        {L"reg://host/dir/a.htm", L"page:y.htm", L"reg://mapped/y.htm"},
        // Everything else is resolved by the default.
        {L"ns://host/dir/a.htm", L"b.htm", L"ns://host/dir/b.htm"},
        {L"reg://host/dir/a.htm", L"../c.htm?q=1#f", L"reg://host/c.htm?q=1#f"},
        {L"http://www.example.com/a/b/c.htm", L"/root.css", L"http://www.example.com/root.css"},
        {L"http://www.example.com/a/b/c.htm", L"./d/../e.gif", L"http://www.example.com/a/b/e.gif"},
        {L"http://www.example.com/a/", L"https://other.example/x", L"https://other.example/x"},
        {L"file:///home/user/snap/index.htm", L"img/p.gif", L"file:///home/user/snap/img/p.gif"},
        // A relative that names a "page:" link but whose base handler does not map: default.
        {L"http://www.example.com/a/", L"page:z", L"page:z"},
        // The caller's flags reach the default: spaces are encoded unless ICU_NO_ENCODE.
        {L"http://www.example.com/a/", L"my page.htm", L"http://www.example.com/a/my%20page.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.base) + " + " + snapvue::WideToUtf8(c.relative));
        // Success overwrites the "untouched" sentinel with the combined URL.
        std::wstring result = L"untouched";
        EXPECT_EQ(snapvue::CombineUrlThroughHandler(c.base, c.relative, 0, &result), S_OK);
        EXPECT_EQ(result, c.expected);

        wchar_t buffer[200];
        DWORD count = 0;
        EXPECT_EQ(CoInternetCombineUrl(c.base, c.relative, 0, buffer, 200, &count, 0), S_OK);
        EXPECT_EQ(std::wstring(buffer), c.expected);
        // On success, count is the length without the terminator.
        EXPECT_EQ(count, wcslen(c.expected));
    }
}

TEST_F(UrlInfo, CombineErrors) {
    std::wstring result = L"untouched";
    EXPECT_EQ(snapvue::CombineUrlThroughHandler(nullptr, L"a", 0, &result), E_INVALIDARG);
    EXPECT_EQ(snapvue::CombineUrlThroughHandler(L"http://a/", nullptr, 0, &result), E_INVALIDARG);
    EXPECT_EQ(snapvue::CombineUrlThroughHandler(L"http://a/", L"b", 0, nullptr), E_INVALIDARG);
    // The failure leaves result untouched, as the check below confirms.
    EXPECT_EQ(snapvue::CombineUrlThroughHandler(L"no scheme", L"b.htm", 0, &result),
              INET_E_INVALID_URL);
    EXPECT_EQ(result, L"untouched");

    wchar_t small[10];
    DWORD count = 0;
    EXPECT_EQ(CoInternetCombineUrl(L"http://host/", L"longer/path", 0, small, 10, &count, 0),
              E_POINTER);
    EXPECT_EQ(count, wcslen(L"http://host/longer/path") + 1);
    EXPECT_EQ(CoInternetCombineUrl(L"http://host/", L"x", 0, small, 10, nullptr, 0), E_POINTER);

    std::wstring kept;
    EXPECT_EQ(
        snapvue::CombineUrlThroughHandler(L"http://host/a/", L"my page.htm", ICU_NO_ENCODE, &kept),
        S_OK);
    // With ICU_NO_ENCODE, the space stays literal instead of becoming %20.
    EXPECT_EQ(kept, L"http://host/a/my page.htm");
}

// The reg handler answers the security domain itself but not the schema, which falls back to the
// default lowercase "reg". The default security domain lowercases the host, drops user info and
// appends the explicit or default port, for example 80 for http and 21 for ftp. file: URLs give
// "localhost:0", and mailto has no domain.
TEST_F(UrlInfo, ParseAsksTheHandlerThenAnswersTheDefaults) {
    struct Case {
        const wchar_t* url;
        PARSEACTION action;
        HRESULT hr;
        const wchar_t* expected;
    } cases[] = {
        {L"reg://host/x", PARSE_SECURITY_DOMAIN, S_OK, L"registered-domain"},
        {L"reg://host/x", PARSE_SCHEMA, S_OK, L"reg"},
        {L"HTTP://WWW.Example.com/a", PARSE_SECURITY_DOMAIN, S_OK, L"www.example.com:80"},
        {L"https://user@secure.example:8443/a", PARSE_SECURITY_DOMAIN, S_OK,
         L"secure.example:8443"},
        {L"ftp://files.example/a", PARSE_SECURITY_DOMAIN, S_OK, L"files.example:21"},
        {L"file:///home/a.htm", PARSE_SECURITY_DOMAIN, S_OK, L"localhost:0"},
        {L"about:blank", PARSE_SECURITY_DOMAIN, S_OK, L"about:"},
        {L"no scheme", PARSE_SECURITY_DOMAIN, INET_E_INVALID_URL, L""},
        {L"http://www.example.com:81/a", PARSE_DOMAIN, S_OK, L"www.example.com"},
        {L"mailto:someone", PARSE_DOMAIN, INET_E_INVALID_URL, L""},
        {L"Mailto:someone", PARSE_SCHEMA, S_OK, L"mailto"},
        {L"file:///home/my%20doc.htm", PARSE_PATH_FROM_URL, S_OK, L"/home/my doc.htm"},
        {L"http://host/a", PARSE_PATH_FROM_URL, INET_E_INVALID_URL, L""},
        {L"http://host/a", PARSE_SECURITY_URL, S_OK, L"http://host/a"},
        {L"http://host/a", PARSE_FRIENDLY, INET_E_DEFAULT_ACTION, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url) + " action " + std::to_string(c.action));
        std::wstring result;
        EXPECT_EQ(snapvue::ParseUrlThroughHandler(c.url, c.action, 0, &result), c.hr);
        // result is checked only on success, because failures are not expected to write it.
        if (c.hr == S_OK) {
            EXPECT_EQ(result, c.expected);
        }

        // The buffer starts empty, so a successful call is the only way its contents can match.
        wchar_t buffer[100] = L"";
        DWORD count = 0;
        EXPECT_EQ(CoInternetParseUrl(c.url, c.action, 0, buffer, 100, &count, 0), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(std::wstring(buffer), c.expected);
        }
    }
    std::wstring result;
    EXPECT_EQ(snapvue::ParseUrlThroughHandler(nullptr, PARSE_SCHEMA, 0, &result), E_INVALIDARG);
    EXPECT_EQ(snapvue::ParseUrlThroughHandler(L"a:b", PARSE_SCHEMA, 0, nullptr), E_INVALIDARG);
}

}  // namespace
