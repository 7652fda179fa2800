/*
 * Checks the built-in file, res and about handlers. Most tests go through a real UrlBinding using
 * Fetch; the last one drives a handler from CreateBuiltinProtocol directly with a sink that only
 * counts. The tests fix the result code, the body, the content type and, for file URLs, the
 * cache-file path each URL yields. They also show that a built-in handler reports everything from
 * inside Start, while the data is pulled by Read until S_FALSE.
 */
#include "platform/urlmon/builtin_protocols.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/win/module.h"
#include "tests/platform/urlmon/url_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using urltest::RecordingClient;

// Sums up one finished fetch; the fields stay empty when the URL fails.
struct Fetched {
    HRESULT result = E_UNEXPECTED;
    std::string data;
    std::wstring contentType;
    std::wstring cacheFile;
};

// Runs a binding with flags 0 until its completion. Of all progress reports it keeps the text of
// the last CACHEFILENAMEAVAILABLE one, or nothing if there was none.
Fetched Fetch(const std::wstring& url) {
    RecordingClient client;
    snapvue::UrlBinding binding;
    EXPECT_EQ(binding.Start(url.c_str(), 0, &client), S_OK);
    EXPECT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    Fetched fetched{client.result, client.data, client.ContentType(), {}};
    for (const auto& [code, text] : client.progress) {
        if (code == BINDSTATUS_CACHEFILENAMEAVAILABLE) fetched.cacheFile = text;
    }
    return fetched;
}

std::wstring ExecutablePath() {
    wchar_t path[4096];
    // With a null module the call returns the running executable's path, and its length does not
    // count the terminator.
    DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return std::wstring(path, length);
}

// Covers an optional localhost host, a dropped fragment, scheme case, a %20 decoded into the file
// path, and failures for a missing file, a directory or another host. The cache file is the
// decoded local path.
TEST(BuiltinProtocols, FileUrls) {
    snapvue::test::TempDir dir;
    std::wstring root = snapvue::Utf8ToWide(dir.Path().string());
    dir.WriteFile("page.htm", "<p>page</p>");
    dir.WriteFile("my notes.txt", "notes");
    // "picture" has no extension, so image/gif can only come from the data's GIF signature.
    dir.WriteFile("picture", "GIF89a...");
    // An extension unknown to the database, with data that matches no signature, ends as
    // application/octet-stream.
    dir.WriteFile("data.unknownext", "raw");
    std::filesystem::create_directory(dir.Path() / "folder");
    struct Case {
        std::wstring url;
        HRESULT result;
        const char* data;
        const wchar_t* contentType;
        std::wstring cacheFile;
    } cases[] = {
        {L"file://" + root + L"/page.htm", S_OK, "<p>page</p>", L"text/html", root + L"/page.htm"},
        {L"file://localhost" + root + L"/page.htm#top", S_OK, "<p>page</p>", L"text/html",
         root + L"/page.htm"},
        {L"FILE:" + root + L"/my%20notes.txt", S_OK, "notes", L"text/plain",
         root + L"/my notes.txt"},
        {L"file://" + root + L"/picture", S_OK, "GIF89a...", L"image/gif", root + L"/picture"},
        {L"file://" + root + L"/data.unknownext", S_OK, "raw", L"application/octet-stream",
         root + L"/data.unknownext"},
        {L"file://" + root + L"/missing.htm", INET_E_RESOURCE_NOT_FOUND, "", L"", L""},
        {L"file://" + root + L"/folder", INET_E_RESOURCE_NOT_FOUND, "", L"", L""},
        {L"file://otherhost" + root + L"/page.htm", INET_E_RESOURCE_NOT_FOUND, "", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url));
        Fetched fetched = Fetch(c.url);
        EXPECT_EQ(fetched.result, c.result);
        EXPECT_EQ(fetched.data, c.data);
        EXPECT_EQ(fetched.contentType, c.contentType);
        EXPECT_EQ(fetched.cacheFile, c.cacheFile);
    }
}

// Resources are looked up in the running executable, or in a loaded module given by its full path,
// and names match without regard to case.
TEST(BuiltinProtocols, ResUrlsOfTheProgramAndOfAModule) {
    std::wstring exe = ExecutablePath();
    // The module must be found as a file here, while its bare name in a URL must fail because it
    // is not loaded.
    std::wstring module = snapvue::FindModuleFile(L"testmodule.so");
    ASSERT_FALSE(module.empty());
    struct Case {
        std::wstring url;
        HRESULT result;
        std::string data;
        const wchar_t* contentType;
    } cases[] = {
        {L"res://" + exe + L"/page.htm", S_OK,
         "<html><body>Hello from the test module</body></html>\n", L"text/html"},
        {L"res://" + exe + L"/PAGE.HTM", S_OK,
         "<html><body>Hello from the test module</body></html>\n", L"text/html"},
        {L"res://" + exe + L"/PIXEL", S_OK, "", L"image/gif"},
        {L"res://" + exe + L"/%2310/Blob", S_OK, std::string("A\0B\0\0\xff\xfe\r\n\0", 10),
         L"text/html"},
        {L"res://" + module + L"/page.htm", S_OK,
         "<html><body>Hello from the test module</body></html>\n", L"text/html"},
        {L"res://" + exe + L"/missing", INET_E_RESOURCE_NOT_FOUND, "", L""},
        {L"res://" + exe + L"/Blob", INET_E_RESOURCE_NOT_FOUND, "", L""},  // not RT_HTML
        {L"res:///no/such/module.so/page.htm", INET_E_RESOURCE_NOT_FOUND, "", L""},
        {L"res://testmodule.so/page.htm", INET_E_RESOURCE_NOT_FOUND, "", L""},  // not loaded
        {L"res:page.htm", INET_E_RESOURCE_NOT_FOUND, "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url));
        Fetched fetched = Fetch(c.url);
        EXPECT_EQ(fetched.result, c.result);
        // The image resource's bytes are not fixed by the test, so only its six-byte GIF signature
        // is compared.
        if (c.contentType == std::wstring(L"image/gif")) {
            EXPECT_EQ(fetched.data.substr(0, 6), "GIF89a");
        } else {
            EXPECT_EQ(fetched.data, c.data);
        }
        EXPECT_EQ(fetched.contentType, c.contentType);
    }
}

// The about host matches without regard to case, and only "blank" is known; any other name is not
// found.
TEST(BuiltinProtocols, AboutBlankIsAnEmptyDocument) {
    Fetched blank = Fetch(L"about:Blank");
    EXPECT_EQ(blank.result, S_OK);
    EXPECT_EQ(blank.data, "");
    EXPECT_EQ(blank.contentType, L"text/html");
    EXPECT_EQ(Fetch(L"about:other").result, INET_E_RESOURCE_NOT_FOUND);
}

// A sink that only counts; the built-in handlers report from inside Start.
class CountingSink : public snapvue::ComBase<IInternetProtocolSink> {
public:
    HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
    // Keeps the flags and the third argument of the most recent call; for the file handler that
    // value is the full size.
    HRESULT STDMETHODCALLTYPE ReportData(DWORD flags, ULONG, ULONG max) override {
        dataFlags = flags;
        size = max;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
        result = hr;
        return S_OK;
    }
    DWORD dataFlags = 0;
    ULONG size = 0;
    HRESULT result = E_UNEXPECTED;
};

// The file handler reports everything during Start, so the sink already holds the result and the
// size of 10 before the first Read.
TEST(BuiltinProtocols, ReadUntilSFalseAndTerminateDropsTheData) {
    snapvue::test::TempDir dir;
    std::wstring url =
        L"file://" + snapvue::Utf8ToWide(dir.WriteFile("ten.txt", "0123456789").string());
    for (bool terminateEarly : {false, true}) {
        SCOPED_TRACE(terminateEarly ? "terminated after 4 bytes" : "read to the end");
        snapvue::ComPtr<IUnknown> handler = snapvue::CreateBuiltinProtocol(L"file");
        snapvue::ComPtr<IInternetProtocol> protocol;
        ASSERT_EQ(handler.As(&protocol), S_OK);
        auto sink = snapvue::MakeComObject<CountingSink>();
        ASSERT_EQ(protocol->Start(url.c_str(), sink.Get(), nullptr, 0, 0), S_OK);
        EXPECT_EQ(sink->result, S_OK);
        EXPECT_EQ(sink->size, 10u);
        EXPECT_NE(sink->dataFlags & BSCF_LASTDATANOTIFICATION, 0u);

        std::string read;
        char buffer[4];
        ULONG count = 0;
        // A 4-byte buffer reads 4, 4 and 2 bytes, then S_FALSE; terminating after the first read
        // leaves "0123".
        ASSERT_EQ(protocol->Read(buffer, 4, &count), S_OK);
        read.append(buffer, count);
        if (terminateEarly) {
            EXPECT_EQ(protocol->Terminate(0), S_OK);
        } else {
            while (protocol->Read(buffer, 4, &count) == S_OK) read.append(buffer, count);
        }
        // Once the data has run out, or after Terminate, Read gives S_FALSE and a count of zero.
        EXPECT_EQ(protocol->Read(buffer, 4, &count), S_FALSE);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(read, terminateEarly ? "0123" : "0123456789");
    }
    // There is no built-in http handler, so the returned pointer is empty.
    EXPECT_FALSE(snapvue::CreateBuiltinProtocol(L"http"));
    snapvue::ComPtr<IUnknown> about = snapvue::CreateBuiltinProtocol(L"about");
    snapvue::ComPtr<IInternetProtocol> protocol;
    ASSERT_EQ(about.As(&protocol), S_OK);
    // Start with null arguments must fail with E_INVALIDARG.
    EXPECT_EQ(protocol->Start(nullptr, nullptr, nullptr, 0, 0), E_INVALIDARG);
}

}  // namespace
