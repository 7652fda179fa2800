/*
 * Tests how the URL session chooses a protocol handler: a registered namespace first, then a
 * handler named under PROTOCOLS\Handler in the registry, then the built-in one. Each of these can
 * pass the URL on to the next by returning INET_E_USE_DEFAULT_PROTOCOLHANDLER, which is what the
 * fake's PassOn mode does. Further tests check that the newest namespace wins, that unregistration
 * matches both factory and scheme, that patterns narrow a namespace, how bad arguments are
 * handled, and that scheme-less URLs reach no handler. The HandlerLookup fixture gives each test
 * COM and a temporary directory, and Fetch runs one asynchronous binding to completion.
 */
#include "platform/urlmon/session.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "tests/fixtures/modules/testprotocol/testprotocol.h"
#include "tests/platform/urlmon/url_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComPtr;
using urltest::FakeConfig;

// Registers testprotocol.so as the handler of file: URLs in this test's store.
void RegisterFileHandler() {
    // The handler key stores the CLSID, and that CLSID's InprocServer32 default value names the
    // module, so the lookup goes from scheme to CLSID to module.
    std::wstring clsid = snapvue::FormatGuid(testprotocol::kRegisteredProtocolClsid);
    snapvue::RegKey server;
    // A fatal assertion in this void helper returns only from the helper, not from the calling
    // test.
    ASSERT_EQ(server.Create(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str()),
              ERROR_SUCCESS);
    ASSERT_EQ(server.SetString(nullptr, testprotocol::kModuleName), ERROR_SUCCESS);
    snapvue::RegKey handler;
    ASSERT_EQ(handler.Create(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\FILE"), ERROR_SUCCESS);
    ASSERT_EQ(handler.SetString(L"CLSID", clsid), ERROR_SUCCESS);
}

class HandlerLookup : public testing::Test {
protected:
    // Fetches url through a binding and returns what was served.
    std::string Fetch(const std::wstring& url, HRESULT* result = nullptr) {
        // client and binding are locals, so the binding lasts only until Fetch returns.
        urltest::RecordingClient client;
        snapvue::UrlBinding binding;
        EXPECT_EQ(binding.Start(url.c_str(), BINDF_ASYNCHRONOUS, &client), S_OK);
        // With BINDF_ASYNCHRONOUS, Start may return before anything is served, so messages are
        // pumped until a completion is recorded, for up to PumpUntil's 10 s default.
        EXPECT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
        // If no completion came, result keeps the client's initial E_UNEXPECTED.
        if (result != nullptr) *result = client.result;
        return client.data;
    }

    // The built-in file handler serves the written content, "on disk", which is the result the
    // cases expect from it.
    std::wstring FileUrl(const std::string& name) {
        return L"file://" + snapvue::Utf8ToWide(m_dir.WriteFile(name, "on disk").string());
    }

    snapvue::ComInitializer m_com;
    snapvue::test::TempDir m_dir;
};

TEST_F(HandlerLookup, NamespaceThenRegisteredThenBuiltIn) {
    struct Case {
        const char* name;
        bool nameSpace;
        FakeConfig::Mode nameSpaceMode;
        bool registered;
        const char* file;      // the registered handler passes on names holding "pass"
        const char* expected;  // "namespace", "registered" or "builtin"
    } cases[] = {
        {"namespace first", true, FakeConfig::Sync, true, "a.txt", "namespace"},
        {"namespace passes on", true, FakeConfig::PassOn, true, "a.txt", "registered"},
        {"registered before built-in", false, FakeConfig::Sync, true, "a.txt", "registered"},
        {"registered passes on", false, FakeConfig::Sync, true, "pass.txt", "builtin"},
        {"both pass on", true, FakeConfig::PassOn, true, "pass.txt", "builtin"},
        {"built-in alone", false, FakeConfig::Sync, false, "a.txt", "builtin"},
    };
    // Registry state carries over between iterations, so each case either re-registers the handler
    // or deletes the PROTOCOLS tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered) {
            RegisterFileHandler();
        } else {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L"PROTOCOLS");
            RegDeleteKeyW(HKEY_CLASSES_ROOT, L"PROTOCOLS");
        }
        // A fresh config per case keeps starts counting only this case; the optional is scoped to
        // the loop body, so the namespace is unregistered at the end of each iteration.
        auto config = std::make_shared<FakeConfig>();
        config->mode = c.nameSpaceMode;
        std::optional<urltest::ScopedNameSpace> nameSpace;
        if (c.nameSpace) nameSpace.emplace(config, L"File");

        std::wstring url = FileUrl(c.file);
        // The registered handler echoes the URL, so in "namespace passes on" the expected body is
        // "registered:" followed by the UTF-8 URL.
        std::string expected = std::string(c.expected) == "namespace" ? "fake body"
                               : std::string(c.expected) == "registered"
                                   ? "registered:" + snapvue::WideToUtf8(url)
                                   : "on disk";
        EXPECT_EQ(Fetch(url), expected);
        // The namespace's Start runs exactly once whenever one is registered, even when it passes
        // on, which shows it was asked rather than skipped.
        EXPECT_EQ(config->starts.load(), c.nameSpace ? 1 : 0);
    }
}

TEST_F(HandlerLookup, NewestNamespaceFirstAndUnregisterRemovesOnlyItsOwn) {
    auto older = std::make_shared<FakeConfig>();
    older->body = "older";
    auto newer = std::make_shared<FakeConfig>();
    newer->body = "newer";
    urltest::ScopedNameSpace first(older, L"ns");
    // Registering "ns" and then "NS" and getting "newer" for "ns:x" shows that schemes compare
    // without case and that the later registration is tried first; the optional lets the test end
    // this registration early.
    std::optional<urltest::ScopedNameSpace> second(std::in_place, newer, L"NS");
    EXPECT_EQ(Fetch(L"ns:x"), "newer");

    ComPtr<IInternetSession> session;
    ASSERT_EQ(CoInternetGetSession(0, session.GetAddressOf(), 0), S_OK);
    // Another factory, or the right factory under another scheme, removes nothing.
    auto stranger = snapvue::MakeComObject<urltest::FakeFactory>(older);
    // S_FALSE means that no registration matched.
    EXPECT_EQ(session->UnregisterNameSpace(stranger.Get(), L"ns"), S_FALSE);
    EXPECT_EQ(session->UnregisterNameSpace(second->Factory(), L"other"), S_FALSE);
    EXPECT_EQ(Fetch(L"ns:x"), "newer");

    // "nS" matches the "NS" registration ignoring case, so it is removed and the older namespace
    // serves again.
    EXPECT_EQ(session->UnregisterNameSpace(second->Factory(), L"nS"), S_OK);
    EXPECT_EQ(Fetch(L"ns:x"), "older");
    // The destructor's UnregisterNameSpace gets S_FALSE now, and the destructor ignores that
    // result.
    second.reset();  // its second unregistration finds nothing
    EXPECT_EQ(Fetch(L"ns:x"), "older");
}

TEST_F(HandlerLookup, PatternsLimitANamespace) {
    auto config = std::make_shared<FakeConfig>();
    auto factory = snapvue::MakeComObject<urltest::FakeFactory>(config);
    ComPtr<IInternetSession> session;
    ASSERT_EQ(CoInternetGetSession(0, session.GetAddressOf(), 0), S_OK);
    const wchar_t* patterns[] = {L"http://served.example/"};
    ASSERT_EQ(
        session->RegisterNameSpace(factory.Get(), urltest::kFakeClsid, L"http", 1, patterns, 0),
        S_OK);
    HRESULT result = S_OK;
    // The uppercase scheme and host still match the lowercase pattern.
    EXPECT_EQ(Fetch(L"HTTP://SERVED.example/page.htm"), "fake body");
    // A URL outside the pattern bypasses the namespace and ends with INET_E_CANNOT_CONNECT and no
    // data.
    EXPECT_EQ(Fetch(L"http://other.example/page.htm", &result), "");
    EXPECT_EQ(result, INET_E_CANNOT_CONNECT);
    // This registration was made directly, not through ScopedNameSpace, so it is removed by hand.
    EXPECT_EQ(session->UnregisterNameSpace(factory.Get(), L"http"), S_OK);
}

TEST(InternetSession, BadArguments) {
    EXPECT_EQ(CoInternetGetSession(0, nullptr, 0), E_POINTER);
    ComPtr<IInternetSession> session;
    // A nonzero mode is rejected, and the output pointer stays null.
    EXPECT_EQ(CoInternetGetSession(1, session.GetAddressOf(), 0), E_INVALIDARG);
    EXPECT_FALSE(session);
    ASSERT_EQ(CoInternetGetSession(0, session.GetAddressOf(), 0), S_OK);
    ComPtr<IInternetSession> again;
    ASSERT_EQ(CoInternetGetSession(0, again.GetAddressOf(), 0), S_OK);
    // Every call returns the same session object.
    EXPECT_EQ(session.Get(), again.Get());

    auto factory = snapvue::MakeComObject<urltest::FakeFactory>(std::make_shared<FakeConfig>());
    EXPECT_EQ(session->RegisterNameSpace(nullptr, urltest::kFakeClsid, L"x", 0, nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(session->RegisterNameSpace(factory.Get(), urltest::kFakeClsid, L"", 0, nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(
        session->RegisterNameSpace(factory.Get(), urltest::kFakeClsid, nullptr, 0, nullptr, 0),
        E_INVALIDARG);
    // A pattern count of 2 with a null pattern array is rejected.
    EXPECT_EQ(session->RegisterNameSpace(factory.Get(), urltest::kFakeClsid, L"x", 2, nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(session->UnregisterNameSpace(nullptr, L"x"), E_INVALIDARG);
    EXPECT_EQ(session->UnregisterNameSpace(factory.Get(), nullptr), E_INVALIDARG);
}

TEST(ProtocolHandlers, UrlsWithoutSchemeVisitNothing) {
    // None of these has a valid scheme: one is empty, one is relative, ":nothing" has an empty
    // scheme and "1http" starts with a digit, so ForEachProtocolHandler returns false without
    // calling the callback.
    for (const wchar_t* url : {L"", L"relative/page.htm", L":nothing", L"1http://x"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(url));
        int visits = 0;
        EXPECT_FALSE(snapvue::ForEachProtocolHandler(url, [&](IUnknown*) {
            ++visits;
            return true;
        }));
        EXPECT_EQ(visits, 0);
    }
}

}  // namespace
