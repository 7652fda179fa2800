// Shared pieces of the protocol handler tests: a sink that records what the handler reports,
// and a fixture with COM, the components and the multi-language object registered, a temporary
// folder, a snapshot registry of its own and a key in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/mlang/multi_language.h"
#include "protocol/htlfp_url.h"
#include "protocol/mlfp_handler.h"
#include "snapshot/snapshot_registry.h"
#include "tests/support/components.h"
#include "tests/support/temp_dir.h"

namespace handlertest {

// Records every report a handler makes. Each callback takes the same mutex, because reports come
// from the handler's worker thread while the test thread waits. ReportResult wakes WaitResult
// through the condition variable.
class RecordingSink : public snapvue::ComBase<IInternetProtocolSink> {
public:
    HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA*) override { return E_NOTIMPL; }
    // A null text is stored as an empty string, so every progress entry holds a valid string that
    // ContentType can compare.
    HRESULT STDMETHODCALLTYPE ReportProgress(ULONG code, LPCWSTR text) override {
        std::lock_guard lock(m_mutex);
        progress.emplace_back(code, text != nullptr ? text : L"");
        return S_OK;
    }
    // Only the latest call's flags and progress values are kept. dataCalls counts calls, so a test
    // can tell a single report from several.
    HRESULT STDMETHODCALLTYPE ReportData(DWORD flags, ULONG progressNow,
                                         ULONG progressMax) override {
        std::lock_guard lock(m_mutex);
        ++dataCalls;
        dataFlags = flags;
        dataLength = progressNow;
        dataMax = progressMax;
        return S_OK;
    }
    // Every call increments results, so a late second result shows up as results == 2. result and
    // error hold the last values reported.
    HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hr, DWORD code, LPCWSTR) override {
        std::lock_guard lock(m_mutex);
        ++results;
        result = hr;
        error = code;
        m_changed.notify_all();
        return S_OK;
    }
    // Waits (generously) for the result; false when none came.
    bool WaitResult() {
        std::unique_lock lock(m_mutex);
        // The predicate covers both spurious wakeups and a result that came before the wait. It
        // returns false only when 20 seconds pass with results still 0.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return results > 0; });
    }
    std::wstring ContentType() {
        std::lock_guard lock(m_mutex);
        for (const auto& [code, text] : progress) {
            // The first BINDSTATUS_MIMETYPEAVAILABLE report wins; with none, the result is an
            // empty string.
            if (code == BINDSTATUS_MIMETYPEAVAILABLE) return text;
        }
        return {};
    }

    std::vector<std::pair<ULONG, std::wstring>> progress;
    int dataCalls = 0;
    DWORD dataFlags = 0;
    ULONG dataLength = 0;
    ULONG dataMax = 0;
    int results = 0;
    // Starts as E_UNEXPECTED, so a test that reads it before any ReportResult never mistakes that
    // for success.
    HRESULT result = E_UNEXPECTED;
    DWORD error = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Reads everything the handler has, count bytes at a time, until S_FALSE.
inline std::string ReadAll(IInternetProtocol* handler, ULONG count = 4096) {
    std::string data;
    std::vector<char> chunk(count);
    for (;;) {
        ULONG got = 0;
        HRESULT hr = handler->Read(chunk.data(), count, &got);
        // Any status other than S_OK ends the loop: S_FALSE at the end, E_POINTER or a failure.
        // Only bytes from S_OK calls are appended.
        if (hr != S_OK) break;
        data.append(chunk.data(), got);
    }
    return data;
}

// Collects one request's outcome. When Start returns neither E_PENDING nor S_OK, every field but
// start keeps its default.
struct Served {
    HRESULT start = E_UNEXPECTED;
    HRESULT result = E_UNEXPECTED;
    DWORD error = 0;
    std::wstring contentType;
    ULONG dataLength = 0;
    int dataCalls = 0;
    std::string data;
};

class HandlerTest : public testing::Test {
protected:
    // Runs once before the suite's tests: it registers the test components and the multi-language
    // classes that the handler's conversions use.
    static void SetUpTestSuite() {
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::RegisterMlangClasses(), ERROR_SUCCESS);
    }

    // Each test gets a fresh key in its own registry and an empty table. Save fills the table, and
    // Publish hands it to the registry under that key.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        m_key = m_registry.NewKey();
        m_table = snapvue::SnapshotFileTablePtr(new snapvue::SnapshotFileTable);
    }
    void TearDown() override {
        m_registry.Remove(m_key);
        // Removes this test's snapshot and clears the process-wide pass-through address that
        // CombineUrl can set, so the next test starts without either.
        snapvue::SetPassThroughAddress(L"");
    }

    // Saves bytes as a file of the temporary folder and records it under address.
    std::wstring Save(const std::wstring& address, const std::string& name,
                      const std::string& bytes, DWORD codePage = 0,
                      const std::wstring& baseUrl = L"") {
        std::wstring path = snapvue::Utf8ToWide(m_dir.WriteFile(name, bytes).string());
        // The entry keeps the file path with its base URL and code page. Code page 0 means the
        // bytes are served unchanged.
        m_table->Set(address, snapvue::SnapshotFileEntry{path, baseUrl, codePage});
        return path;
    }
    // A failed ASSERT here returns only from Publish. Callers that must stop wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Publish() { ASSERT_EQ(m_registry.Publish(m_key, m_table.Get()), S_OK); }

    snapvue::ComPtr<snapvue::MLFPHandler> NewHandler() {
        // The handler is bound to the fixture's registry, so URLs carrying m_key resolve against
        // this test's table.
        return snapvue::MakeComObject<snapvue::MLFPHandler>(m_registry);
    }

    // Starts a request on handler and waits for its result; reads what it serves.
    static Served Serve(snapvue::MLFPHandler* handler, const std::wstring& url,
                        ULONG readCount = 4096) {
        Served served;
        auto sink = snapvue::MakeComObject<RecordingSink>();
        served.start = handler->Start(url.c_str(), sink.Get(), nullptr, 0, 0);
        // A result is awaited only when Start accepted the request. The data is read after the
        // result, so it covers everything the handler buffered.
        if (served.start == E_PENDING || served.start == S_OK) {
            EXPECT_TRUE(sink->WaitResult());
            served.data = ReadAll(handler, readCount);
            served.result = sink->result;
            served.error = sink->error;
            served.contentType = sink->ContentType();
            served.dataLength = sink->dataLength;
            served.dataCalls = sink->dataCalls;
        }
        return served;
    }
    // Uses a new handler for each request and terminates it afterwards, so no state carries over
    // between calls.
    Served Serve(const std::wstring& url, ULONG readCount = 4096) {
        auto handler = NewHandler();
        Served served = Serve(handler.Get(), url, readCount);
        handler->Terminate(0);
        return served;
    }
    std::wstring Url(const std::wstring& path, const std::wstring& address,
                     const std::wstring& contentType = L"") const {
        // Every URL carries m_key, which is what makes the handler look in this fixture's table.
        return snapvue::BuildHtlfpUrl(m_key, path, address, contentType);
    }

    snapvue::ComInitializer m_com;
    snapvue::SnapshotRegistry m_registry;
    snapvue::test::TempDir m_dir;
    std::wstring m_key;
    snapvue::SnapshotFileTablePtr m_table;
};

}  // namespace handlertest
