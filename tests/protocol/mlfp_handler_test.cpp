/*
 * Tests the snapshot protocol handler. HandlerTest saves files under captured addresses, publishes
 * them in its own registry and requests them through htlfp URLs built with its key. It checks
 * status, code-page conversion, content type, read behaviour, and which requests the handler
 * declines. HandlerWorkerTest plugs in a FakePathUtility whose reads can stall, fail or call
 * Abort, and checks that the file is closed exactly once and no data remains. Further tests check
 * DataBufferCapacity's overflow limits and the handler's ParseUrl, QueryInfo, CompareUrl and fixed
 * answers.
 */
#include "protocol/mlfp_handler.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/win/sync.h"
#include "tests/protocol/handler_test_support.h"

namespace {

using handlertest::HandlerTest;
using handlertest::RecordingSink;
using handlertest::Served;
using snapvue::ComPtr;
using snapvue::MakeComObject;
using snapvue::MLFPHandler;

// The three-byte UTF-8 byte-order mark that converted output is expected to begin with.
const std::string kBom = "\xEF\xBB\xBF";

// ---- Serving saved files ----------------------------------------------------------------------

TEST_F(HandlerTest, ServesEachCodePageAsRecorded) {
    // Code page 0 expects the saved bytes served untouched. Every nonzero code page expects the
    // BOM followed by UTF-8, even 65001, where the bytes are already UTF-8.
    struct Case {
        const char* name;
        DWORD codePage;
        std::string bytes;
        std::string served;
    } cases[] = {
        {"unchanged", 0, "caf\xE9 <b>\x93\xFA</b>", "caf\xE9 <b>\x93\xFA</b>"},
        {"utf8", 65001, "caf\xC3\xA9", kBom + "caf\xC3\xA9"},
        {"windows1252", 1252, "caf\xE9 \x80", kBom + "caf\xC3\xA9 \xE2\x82\xAC"},
        {"windows932", 932, "\x93\xFA\x96\x7B<p>", kBom + "\xE6\x97\xA5\xE6\x9C\xAC<p>"},
    };
    for (const Case& c : cases) {
        const std::wstring address = L"http://h/" + snapvue::Utf8ToWide(c.name) + L".htm";
        Save(address, std::string(c.name) + ".htm", c.bytes, c.codePage);
    }
    Publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address = L"http://h/" + snapvue::Utf8ToWide(c.name) + L".htm";
        const snapvue::SnapshotFileEntry* entry = m_table->Find(address);
        ASSERT_NE(entry, nullptr);
        Served served = Serve(Url(entry->filePath, address));
        // E_PENDING means the file is read and reported later by the worker, not inside Start.
        EXPECT_EQ(served.start, E_PENDING);
        EXPECT_EQ(served.result, S_OK);
        EXPECT_EQ(served.error, 200u);
        EXPECT_EQ(served.data, c.served);
        // The length reported counts the byte-order mark.
        EXPECT_EQ(served.dataLength, c.served.size());
        // The whole file is reported in one ReportData call, not in chunks.
        EXPECT_EQ(served.dataCalls, 1);
    }
}

// The content type in the URL wins. Otherwise the file extension decides, case-insensitively, as
// "STYLE.CSS" shows. An unknown extension or none falls back to text/html.
TEST_F(HandlerTest, ContentTypeFromUrlThenExtensionThenHtml) {
    struct Case {
        const char* file;
        const wchar_t* urlType;
        const wchar_t* expected;
    } cases[] = {
        {"picture.gif", L"", L"image/gif"},
        {"STYLE.CSS", L"", L"text/css"},
        {"page.zzq", L"", L"text/html"},
        {"noextension", L"", L"text/html"},
        {"picture2.gif", L"text/plain", L"text/plain"},
    };
    for (const Case& c : cases) {
        Save(L"http://h/" + snapvue::Utf8ToWide(c.file), c.file, "x");
    }
    Publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring address = L"http://h/" + snapvue::Utf8ToWide(c.file);
        Served served = Serve(Url(m_table->Find(address)->filePath, address, c.urlType));
        EXPECT_EQ(served.result, S_OK);
        EXPECT_EQ(served.contentType, c.expected);
    }
}

TEST_F(HandlerTest, ReadBeforeDataPartialReadsAndReadAfterTheEnd) {
    const std::wstring path = Save(L"http://h/p.htm", "p.htm", "0123456789");
    Publish();
    auto handler = NewHandler();
    char buffer[16] = {};
    ULONG got = 77;
    // Before Start there is no buffer: Read gives S_FALSE and leaves got as it was.
    EXPECT_EQ(handler->Read(buffer, sizeof(buffer), &got), S_FALSE);
    EXPECT_EQ(got, 77u);  // untouched

    auto sink = MakeComObject<RecordingSink>();
    ASSERT_EQ(handler->Start(Url(path, L"http://h/p.htm").c_str(), sink.Get(), nullptr, 0, 0),
              E_PENDING);
    ASSERT_TRUE(sink->WaitResult());
    // Reads consume the buffer in order: 4 bytes, then the remaining 6 even though 16 were asked
    // for.
    EXPECT_EQ(handler->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(handler->Read(buffer, sizeof(buffer), &got), S_OK);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    got = 77;
    EXPECT_EQ(handler->Read(buffer, sizeof(buffer), &got), S_FALSE);
    EXPECT_EQ(got, 77u);
    // The null-pointer check comes before the end-of-data answer, so E_POINTER is returned even
    // once the buffer is exhausted.
    EXPECT_EQ(handler->Read(buffer, sizeof(buffer), nullptr), E_POINTER);

    // Terminate frees the buffer.
    EXPECT_EQ(handler->Terminate(0), S_OK);
    EXPECT_EQ(handler->Read(buffer, sizeof(buffer), &got), S_FALSE);
}

// An empty file, a deleted file and a URL with no file name all end in S_FALSE/404 with no data.
// Only the no-file-name URL answers at once with S_OK; the other two go through the worker and
// return E_PENDING.
TEST_F(HandlerTest, RequestsThatEndWith404) {
    const std::wstring empty = Save(L"http://h/empty.htm", "empty.htm", "");
    const std::wstring gone = Save(L"http://h/gone.htm", "gone.htm", "x");
    std::filesystem::remove(snapvue::WideToUtf8(gone));
    Publish();
    struct Case {
        const char* name;
        std::wstring url;
        HRESULT start;
    } cases[] = {
        {"empty file", Url(empty, L"http://h/empty.htm"), E_PENDING},
        {"missing file", Url(gone, L"http://h/gone.htm"), E_PENDING},
        {"no file name", snapvue::BuildHtlfpUrlForKey(m_key, L"http://h/x.htm"), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Served served = Serve(c.url);
        EXPECT_EQ(served.start, c.start);
        EXPECT_EQ(served.result, S_FALSE);
        EXPECT_EQ(served.error, 404u);
        EXPECT_EQ(served.data, "");
    }
}

// A file is served only when its path is an entry of the published table. An existing file outside
// the table gets 404, and an unknown key makes the handler decline to the default handler.
TEST_F(HandlerTest, ServesOnlyFilesOfTheSnapshot) {
    Save(L"http://h/page.htm", "page.htm", "page");
    // A readable file the snapshot does not hold, and a key nobody published.
    const std::wstring secret =
        snapvue::Utf8ToWide(m_dir.WriteFile("secret.txt", "secret").string());
    Publish();

    Served forged = Serve(Url(secret, L"http://h/page.htm"));
    EXPECT_EQ(forged.start, S_OK);
    EXPECT_EQ(forged.result, S_FALSE);
    EXPECT_EQ(forged.error, 404u);
    EXPECT_EQ(forged.data, "");

    Served unknownKey =
        Serve(snapvue::BuildHtlfpUrl(L"Kestrin999999", secret, L"http://h/page.htm", L""));
    EXPECT_EQ(unknownKey.start, INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

TEST_F(HandlerTest, ServesTheSnapshotsOfItsOwnRegistry) {
    const std::wstring path = Save(L"http://h/page.htm", "page.htm", "page");
    Publish();
    const std::wstring url = Url(path, L"http://h/page.htm");
    EXPECT_EQ(Serve(url).data, "page");
    // The process registry does not hold the fixture's key.
    auto processHandler = MakeComObject<MLFPHandler>();
    auto sink = MakeComObject<RecordingSink>();
    EXPECT_EQ(processHandler->Start(url.c_str(), sink.Get(), nullptr, 0, 0),
              INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

TEST_F(HandlerTest, AFileSavedUnderTwoAddressesIsServedAsTheFirstInTableOrder) {
    // Ordinal order puts "http://h/A" before "http://h/a": its code page (UTF-8) is the one used.
    const std::wstring path = Save(L"http://h/a", "twice.htm", "text", 0);
    m_table->Set(L"http://h/A", snapvue::SnapshotFileEntry{path, L"", 65001});
    Publish();
    EXPECT_EQ(Serve(Url(path, L"http://h/a")).data, "\xEF\xBB\xBFtext");
}

// Each file's content is its own name, so non-empty data shows that the right file was found for
// every entry.
TEST_F(HandlerTest, EveryFileOfTheSnapshotIsServedThroughItsOwnUrl) {
    // Names with characters that URLs escape or that the htlfp form rewrites.
    const char* names[] = {"plain.htm",        "with space.htm",
                           "hash#part.htm",    "\xC3\xA9t\xC3\xA9.htm",
                           "sub/dir/deep.css", "a<b>&c.htm"};
    int index = 0;
    for (const char* name : names) {
        Save(L"http://h/" + std::to_wstring(index++), name, name);
    }
    Publish();
    for (const auto& [address, entry] : m_table->All()) {
        SCOPED_TRACE(snapvue::WideToUtf8(entry.filePath));
        Served served = Serve(Url(entry.filePath, address));
        EXPECT_EQ(served.result, S_OK);
        EXPECT_EQ(served.error, 200u);
        EXPECT_FALSE(served.data.empty());
    }
}

// A plain http URL is served only after CombineUrl with an htlfp base has given the handler a key,
// and only when the table maps that address. An unmapped address is still declined.
TEST_F(HandlerTest, NamespaceRequestsNeedAKeyAndAMappedAddress) {
    Save(L"http://h/dir/page.htm", "page.htm", "page");
    Save(L"http://h/dir/frame.htm", "frame.htm", "frame");
    Publish();
    const std::wstring base =
        Url(m_table->Find(L"http://h/dir/page.htm")->filePath, L"http://h/dir/page.htm");

    auto handler = NewHandler();
    auto sink = MakeComObject<RecordingSink>();
    // No key yet: the platform's own handler.
    EXPECT_EQ(handler->Start(L"http://h/dir/frame.htm", sink.Get(), nullptr, 0, 0),
              INET_E_USE_DEFAULT_PROTOCOLHANDLER);

    wchar_t result[2048];
    DWORD size = 0;
    ASSERT_EQ(handler->CombineUrl(base.c_str(), L"other.htm", 0, result, 2048, &size, 0), S_OK);
    EXPECT_EQ(handler->SnapshotKey(), m_key);
    EXPECT_EQ(handler->Start(L"http://h/dir/unknown.htm", sink.Get(), nullptr, 0, 0),
              INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    Served served = HandlerTest::Serve(handler.Get(), L"http://h/dir/frame.htm");
    EXPECT_EQ(served.start, E_PENDING);
    EXPECT_EQ(served.result, S_OK);
    EXPECT_EQ(served.data, "frame");
}

TEST_F(HandlerTest, PassThroughAddressIsConsumedByOneRequest) {
    Save(L"http://h/dir/page.htm", "page.htm", "page");
    Publish();
    const std::wstring base =
        Url(m_table->Find(L"http://h/dir/page.htm")->filePath, L"http://h/dir/page.htm");
    wchar_t result[2048];
    DWORD size = 0;
    auto requester = NewHandler();
    ASSERT_EQ(requester->CombineUrl(base.c_str(), L"x.htm", 0, result, 2048, &size, 0), S_OK);
    EXPECT_EQ(snapvue::PassThroughAddress(), L"");
    auto linker = NewHandler();
    ASSERT_EQ(linker->CombineUrl(base.c_str(), L"page.htm", 0, result, 2048, &size, 0), S_OK);
    EXPECT_STREQ(result, L"http://h/dir/page.htm");
    EXPECT_EQ(snapvue::PassThroughAddress(), L"http://h/dir/page.htm");

    auto sink = MakeComObject<RecordingSink>();
    EXPECT_EQ(requester->Start(L"http://h/dir/page.htm", sink.Get(), nullptr, 0, 0),
              INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    EXPECT_EQ(snapvue::PassThroughAddress(), L"");
    Served again = HandlerTest::Serve(requester.Get(), L"http://h/dir/page.htm");
    EXPECT_EQ(again.start, E_PENDING);
    EXPECT_EQ(again.data, "page");
}

// ---- The worker against a path utility of the test's -----------------------------------------

// Serves a file of `size` bytes of 'a', with hooks into its reads.
class FakePathUtility : public snapvue::ComBase<IPathUtility> {
public:
    // Always hands out the same handle and counts opens, so tests can compare opens with closes.
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR, LONG, LONG* handle) override {
        *handle = 7;
        ++opens;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseFile(LONG) override {
        ++closes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadBytes(LONG, BYTE* destination, ULONG count,
                                        ULONG* bytesRead) override {
        // call is 1-based. Each read supplies at most chunk bytes of 'a'; onRead may then change
        // the count or the result. With size 64 and chunk 16, the whole file takes 4 reads.
        int call = ++reads;
        ULONG n = std::min(count, chunk);
        std::memset(destination, 'a', n);
        *bytesRead = n;
        HRESULT hr = S_OK;
        if (onRead) hr = onRead(call, bytesRead);
        return hr;
    }
    // Reports size whatever file was opened, so a test can claim any length without writing it.
    HRESULT STDMETHODCALLTYPE GetSize(LONG, ULONG* out) override {
        *out = size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BuildPath(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SplitPath(BSTR, BSTR*, BSTR*, BSTR*, BSTR* extension) override {
        // Always answers with the extension "htm", so type lookup never depends on the real path.
        if (extension != nullptr) *extension = SysAllocString(L"htm");
        return S_OK;
    }

    ULONG size = 64;
    ULONG chunk = 16;
    std::function<HRESULT(int call, ULONG* bytesRead)> onRead;
    // These counters are atomic because the handler's worker thread updates them while the test
    // thread reads them.
    std::atomic<int> opens{0}, closes{0}, reads{0};
};

class HandlerWorkerTest : public HandlerTest {
protected:
    // The saved "unused" content is never read: the fake supplies all bytes once the handler uses
    // it for file access.
    void SetUp() override {
        HandlerTest::SetUp();
        m_path = Save(L"http://h/page.htm", "page.htm", "unused");
        Publish();
        m_handler = NewHandler();
        m_files = MakeComObject<FakePathUtility>();
        m_handler->UseFileSystemComponent(m_files.Get());
    }
    HRESULT Start() {
        return m_handler->Start(Url(m_path, L"http://h/page.htm").c_str(), m_sink.Get(), nullptr, 0,
                                0);
    }

    std::wstring m_path;
    ComPtr<MLFPHandler> m_handler;
    ComPtr<FakePathUtility> m_files;
    ComPtr<RecordingSink> m_sink = MakeComObject<RecordingSink>();
};

TEST_F(HandlerWorkerTest, ReadsInChunksAndClosesTheFile) {
    ASSERT_EQ(Start(), E_PENDING);
    ASSERT_TRUE(m_sink->WaitResult());
    EXPECT_EQ(m_sink->result, S_OK);
    EXPECT_EQ(m_files->reads, 4);
    EXPECT_EQ(m_files->closes, 1);
    EXPECT_EQ(handlertest::ReadAll(m_handler.Get()), std::string(64, 'a'));
}

// The first read is normal; the second returns c.bytes with c.hr. Zero bytes with S_OK before the
// reported size counts as a stall, and E_FAIL as an error. Both must end with 404, no ReportData,
// exactly two reads and one close.
TEST_F(HandlerWorkerTest, ReadsThatStallOrFailEndWith404) {
    struct Case {
        const char* name;
        HRESULT hr;
        ULONG bytes;
    } cases[] = {{"no bytes before the end", S_OK, 0}, {"read error", E_FAIL, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = NewHandler();
        auto files = MakeComObject<FakePathUtility>();
        auto sink = MakeComObject<RecordingSink>();
        files->onRead = [&](int call, ULONG* got) {
            if (call < 2) return S_OK;
            *got = c.bytes;
            return c.hr;
        };
        handler->UseFileSystemComponent(files.Get());
        ASSERT_EQ(
            handler->Start(Url(m_path, L"http://h/page.htm").c_str(), sink.Get(), nullptr, 0, 0),
            E_PENDING);
        ASSERT_TRUE(sink->WaitResult());
        EXPECT_EQ(sink->result, S_FALSE);
        EXPECT_EQ(sink->error, 404u);
        EXPECT_EQ(sink->dataCalls, 0);
        EXPECT_EQ(files->reads, 2);
        EXPECT_EQ(files->closes, 1);  // the file is not left open
        EXPECT_EQ(handlertest::ReadAll(handler.Get()), "");
    }
}

TEST_F(HandlerWorkerTest, FileTooLargeToConvertEndsWith404BeforeReading) {
    m_table->Set(L"http://h/big.htm", snapvue::SnapshotFileEntry{m_path + L".big", L"", 1252});
    // At code page 1252 the buffer needs 6 × size + 3 bytes, so the handler refuses after GetSize
    // and before any read, yet still closes the file.
    m_files->size = 0x30000000;  // 6 x size + 3 does not fit 32 bits
    auto sink = MakeComObject<RecordingSink>();
    ASSERT_EQ(m_handler->Start(Url(m_path + L".big", L"http://h/big.htm").c_str(), sink.Get(),
                               nullptr, 0, 0),
              E_PENDING);
    ASSERT_TRUE(sink->WaitResult());
    EXPECT_EQ(sink->error, 404u);
    EXPECT_EQ(m_files->reads, 0);
    EXPECT_EQ(m_files->closes, 1);
}

TEST_F(HandlerWorkerTest, AbortInsideTheReadLoopEndsWith404AndKeepsNoBuffer) {
    // The abort arrives while the worker reads (the handle lock lets the owner in again).
    m_files->onRead = [&](int call, ULONG*) {
        if (call == 2) m_handler->Abort(E_ABORT, 0);
        return S_OK;
    };
    ASSERT_EQ(Start(), E_PENDING);
    ASSERT_TRUE(m_sink->WaitResult());
    EXPECT_EQ(m_sink->result, S_FALSE);
    EXPECT_EQ(m_sink->error, 404u);
    EXPECT_EQ(m_sink->dataCalls, 0);
    EXPECT_EQ(m_files->reads, 2);   // the loop stopped at the abort
    EXPECT_EQ(m_files->closes, 1);  // closed by Abort, not again by the worker
    EXPECT_EQ(handlertest::ReadAll(m_handler.Get()), "");
    EXPECT_EQ(m_handler->SnapshotKey(), L"");
}

// Abort comes from the test thread instead. The worker signals at its first read and blocks in its
// second until aborting is set; Abort then runs while the loop resumes. A 65536-byte file read one
// byte at a time keeps the loop running long enough for the Abort to land inside it.
TEST_F(HandlerWorkerTest, AbortFromTheRequestingThreadDuringTheReadLoop) {
    m_files->size = 1 << 16;
    m_files->chunk = 1;
    // Manual-reset events stay signalled, so a late WaitForSingleObject still returns at once.
    HANDLE reading = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE aborting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_files->onRead = [&](int call, ULONG*) {
        if (call == 1) SetEvent(reading);
        if (call == 2) WaitForSingleObject(aborting, 20000);
        return S_OK;
    };
    ASSERT_EQ(Start(), E_PENDING);
    ASSERT_EQ(WaitForSingleObject(reading, 20000), WAIT_OBJECT_0);
    SetEvent(aborting);
    EXPECT_EQ(m_handler->Abort(E_ABORT, 0), S_OK);
    ASSERT_TRUE(m_sink->WaitResult());
    EXPECT_EQ(m_sink->result, S_FALSE);
    EXPECT_EQ(m_sink->error, 404u);
    EXPECT_EQ(m_files->closes, 1);
    EXPECT_EQ(handlertest::ReadAll(m_handler.Get()), "");
    CloseHandle(reading);
    CloseHandle(aborting);
}

// ---- Buffer sizes ------------------------------------------------------------------------------

TEST(DataBufferCapacityTest, FitsOrRefuses) {
    // capacity is the buffer size for a file of size bytes; fits is false when it would pass
    // 0xFFFFFFFF. Code page 0 needs exactly size. 65001 needs size + 3, so 0xFFFFFFFC fits and
    // 0xFFFFFFFD does not. Other code pages need 6 × size + 3: 10 gives 63, 715827882 gives
    // exactly 0xFFFFFFFF, and one more overflows.
    struct Case {
        DWORD codePage;
        ULONG size;
        bool fits;
        ULONG capacity;
    } cases[] = {
        {0, 10, true, 10},
        {0, 0xFFFFFFFF, true, 0xFFFFFFFF},
        {65001, 10, true, 13},
        {65001, 0xFFFFFFFC, true, 0xFFFFFFFF},
        {65001, 0xFFFFFFFD, false, 0},
        {1252, 10, true, 63},
        {932, 715827882, true, 0xFFFFFFFF},
        {932, 715827883, false, 0},
        {1252, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.size);
        ULONG capacity = 0;
        EXPECT_EQ(snapvue::DataBufferCapacity(c.codePage, c.size, &capacity), c.fits);
        if (c.fits) {
            EXPECT_EQ(capacity, c.capacity);
        }
    }
}

// ---- Protocol information ----------------------------------------------------------------------

TEST(HandlerInfoTest, ParseUrl) {
    // The security domain's size counts bytes including the terminator: "localhost:0" is 11
    // characters, giving (11 + 1) × 2 = 24. A buffer of 29 against the 30 needed gives S_FALSE and
    // writes nothing. PARSE_PATH_FROM_URL returns the captured address with its character count,
    // 27. A buffer of 29 writes nothing, yet still returns S_OK and sets size to 0.
    auto handler = MakeComObject<MLFPHandler>();
    const std::wstring fileUrl =
        snapvue::BuildHtlfpUrl(L"K1", L"/s/a.htm", L"file:///s/a.htm", L"");
    const std::wstring httpUrl =
        snapvue::BuildHtlfpUrl(L"K1", L"/s/a.htm", L"http://host.test:8080/a.htm", L"");
    const std::wstring noHost = snapvue::BuildHtlfpUrl(L"K1", L"/s/a.htm", L"http:///a.htm", L"");
    struct Case {
        const char* name;
        std::wstring url;
        PARSEACTION action;
        DWORD size;
        HRESULT hr;
        const wchar_t* text;  // null: nothing written
        DWORD resultSize;
    } cases[] = {
        {"domain of a file address", fileUrl, PARSE_SECURITY_DOMAIN, 100, S_OK, L"localhost:0", 24},
        {"domain with port", httpUrl, PARSE_SECURITY_DOMAIN, 100, S_OK, L"host.test:8080", 30},
        {"domain, too small", httpUrl, PARSE_SECURITY_DOMAIN, 29, S_FALSE, nullptr, 99},
        {"no host", noHost, PARSE_SECURITY_DOMAIN, 100, INET_E_DEFAULT_ACTION, nullptr, 99},
        // The result size is the path's length in characters, without the terminator.
        {"path", httpUrl, PARSE_PATH_FROM_URL, 100, S_OK, L"http://host.test:8080/a.htm", 27},
        {"path, just fits", httpUrl, PARSE_PATH_FROM_URL, 30, S_OK, L"http://host.test:8080/a.htm",
         27},
        {"path, too small", httpUrl, PARSE_PATH_FROM_URL, 29, S_OK, nullptr, 0},
        {"other action", httpUrl, PARSE_CANONICALIZE, 100, INET_E_DEFAULT_ACTION, nullptr, 99},
        {"out of range", httpUrl, static_cast<PARSEACTION>(40), 100, INET_E_DEFAULT_ACTION, nullptr,
         99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t buffer[128];
        // The buffer is filled with "#" and size starts at 99, so each row can tell whether
        // anything was written or set.
        std::wmemset(buffer, L'#', 128);
        buffer[127] = 0;
        DWORD size = 99;
        EXPECT_EQ(handler->ParseUrl(c.url.c_str(), c.action, 0, buffer, c.size, &size, 0), c.hr);
        if (c.text != nullptr) {
            EXPECT_STREQ(buffer, c.text);
        } else {
            EXPECT_EQ(buffer[0], L'#');
        }
        EXPECT_EQ(size, c.resultSize);
    }
}

TEST(HandlerInfoTest, QueryInfoAndCompareUrl) {
    auto handler = MakeComObject<MLFPHandler>();
    struct Case {
        QUERYOPTION option;
        HRESULT hr;
    } cases[] = {{QUERY_CAN_NAVIGATE, S_OK},
                 {QUERY_USES_NETWORK, S_OK},
                 {QUERY_IS_CACHED, INET_E_QUERYOPTION_UNKNOWN},
                 {QUERY_CONTENT_TYPE, INET_E_QUERYOPTION_UNKNOWN}};
    // Only QUERY_CAN_NAVIGATE and QUERY_USES_NETWORK are answered, with a DWORD 1 and a size of 4.
    // Other options leave both outputs at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        DWORD value = 0;
        DWORD size = 0;
        EXPECT_EQ(
            handler->QueryInfo(L"htlfp:K*f*http*h/", c.option, 0, &value, sizeof(value), &size, 0),
            c.hr);
        EXPECT_EQ(value, c.hr == S_OK ? 1u : 0u);
        EXPECT_EQ(size, c.hr == S_OK ? 4u : 0u);
    }
    EXPECT_EQ(handler->CompareUrl(L"htlfp:A*x", L"htlfp:A*x", 0), S_OK);
    // The comparison is case-sensitive: keys differing only in case are different URLs.
    EXPECT_EQ(handler->CompareUrl(L"htlfp:A*x", L"htlfp:a*x", 0), S_FALSE);
}

TEST(HandlerInfoTest, FixedAnswers) {
    auto handler = MakeComObject<MLFPHandler>();
    EXPECT_EQ(handler->Continue(nullptr), E_PENDING);
    EXPECT_EQ(handler->Suspend(), E_NOTIMPL);
    EXPECT_EQ(handler->Resume(), E_NOTIMPL);
    EXPECT_EQ(handler->Seek(0, 0, nullptr), E_FAIL);
    EXPECT_EQ(handler->LockRequest(0), S_OK);
    EXPECT_EQ(handler->UnlockRequest(), S_OK);
    // A null URL is refused before the sink or any registry lookup is used.
    EXPECT_EQ(handler->Start(nullptr, nullptr, nullptr, 0, 0), E_INVALIDARG);
    // IInternetProtocolRoot is reached only through IInternetProtocol.
    ComPtr<IInternetProtocolInfo> info;
    EXPECT_EQ(handler->QueryInterface(IID_IInternetProtocolInfo,
                                      reinterpret_cast<void**>(info.GetAddressOf())),
              S_OK);
}

}  // namespace
