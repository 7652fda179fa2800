// Test doubles for the URL moniker tests: a configurable protocol handler with its class
// factory, a client that records what a binding reports, and message pumping.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/urlmon/binding.h"
#include "platform/urlmon/session.h"
#include "platform/win/handle.h"
#include "platform/win/message_queue.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"

namespace urltest {

// Dispatches the calling thread's messages until done() holds; false after timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
    // GetTickCount64 avoids the 32-bit tick wraparound, and done is checked before any wait, so a
    // condition that already holds returns at once.
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        // Waits up to 50 ms for any input, so the deadline is checked again at least that often
        // even when no messages arrive; messages are dispatched without TranslateMessage.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

// Dispatches whatever is queued now.
inline void PumpPending() {
    // Unlike PumpUntil, this never waits; it only empties the queue.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Each callback calls Note first, so calls counts every notification, and callsOnOtherThreads
// counts those not on the thread that constructed the client.
struct RecordingClient : snapvue::UrlBindingClient {
    void OnBindingProgress(ULONG statusCode, const std::wstring& text) override {
        Note();
        progress.emplace_back(statusCode, text);
    }
    void OnBindingData(const BYTE* bytes, size_t size) override {
        Note();
        data.append(reinterpret_cast<const char*>(bytes), size);
        ++dataCalls;
        // onData runs after the bytes are appended, so a hook sees the data received so far.
        if (onData) onData();
    }
    void OnBindingComplete(HRESULT hr, DWORD errorCode, const std::wstring& text) override {
        Note();
        ++completions;
        result = hr;
        error = errorCode;
        resultText = text;
    }
    void Note() {
        ++calls;
        if (GetCurrentThreadId() != thread) ++callsOnOtherThreads;
    }
    // Returns the first MIME type reported, or empty if none was.
    std::wstring ContentType() const {
        for (const auto& [code, text] : progress) {
            if (code == BINDSTATUS_MIMETYPEAVAILABLE) return text;
        }
        return {};
    }

    DWORD thread = GetCurrentThreadId();
    int calls = 0;
    int callsOnOtherThreads = 0;
    std::vector<std::pair<ULONG, std::wstring>> progress;
    std::string data;
    int dataCalls = 0;
    int completions = 0;
    // Starting at E_UNEXPECTED tells a binding that never completed apart from one that succeeded.
    HRESULT result = E_UNEXPECTED;
    DWORD error = 0;
    std::wstring resultText;
    std::function<void()> onData;
};

// How the fake handler behaves, shared by all objects one factory makes.
struct FakeConfig {
    // Selects the path FakeProtocol::Start takes.
    enum Mode { Sync, PassOn, Fail, Worker, ReportThenPassOn } mode = Sync;
    std::string body = "fake body";
    std::wstring contentType = L"text/fake";
    ULONG chunk = 3;         // Read hands out at most this many bytes per call
    bool waitForGo = false;  // Worker: waits for go before reporting data
    std::wstring mapPrefix;  // CombineUrl: "page:x" gives mapPrefix + x; empty: default

    // The counters are atomic because the worker thread and the binding's thread both touch this
    // shared config.
    std::atomic<int> created{0}, starts{0}, aborts{0}, terminates{0};
    std::atomic<DWORD> workerThread{0};
    std::vector<std::wstring> startedUrls;  // guarded by mutex
    std::mutex mutex;
    std::thread worker;  // joined by Join
    // A manual-reset event that starts unsignalled; once Abort sets it, it stays set, so any later
    // wait returns at once.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    // The worker is joined before go is closed, so the worker never waits on a closed handle.
    ~FakeConfig() {
        Join();
        CloseHandle(go);
    }
    void Join() {
        if (worker.joinable()) worker.join();
    }
};

class FakeProtocol : public snapvue::ComBase<IInternetProtocol, IInternetProtocolInfo> {
public:
    explicit FakeProtocol(std::shared_ptr<FakeConfig> config) : m_config(std::move(config)) {
        ++m_config->created;
    }

    HRESULT STDMETHODCALLTYPE Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*,
                                    DWORD, HANDLE_PTR) override {
        // startedUrls is written under the config's mutex, because objects made by one factory
        // share this config.
        ++m_config->starts;
        {
            std::lock_guard lock(m_config->mutex);
            m_config->startedUrls.push_back(url);
        }
        switch (m_config->mode) {
            case FakeConfig::PassOn:
                return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            // Progress and one byte of data are reported before passing on, so the caller has
            // received reports from a handler it then leaves.
            case FakeConfig::ReportThenPassOn:
                sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, L"text/stale");
                sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 1, 1);
                return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            case FakeConfig::Fail:
                return INET_E_RESOURCE_NOT_FOUND;
            // Everything, including the result, is reported inside Start before it returns S_OK.
            case FakeConfig::Sync:
                Fill();
                sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, m_config->contentType.c_str());
                sink->ReportData(BSCF_FIRSTDATANOTIFICATION, Size(), Size());
                sink->ReportResult(S_OK, 200, nullptr);
                return S_OK;
            case FakeConfig::Worker:
                break;
        }
        // The worker keeps the handler alive and the sink without a reference, as the
        // product's handler does.
        snapvue::ComPtr<FakeProtocol> self(this);
        std::shared_ptr<FakeConfig> config = m_config;
        config->worker = std::thread([self, sink, config] {
            config->workerThread = GetCurrentThreadId();
            sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, config->contentType.c_str());
            // Waits up to 10 s for go; Abort sets go, so an abort wakes the worker early.
            if (config->waitForGo) WaitForSingleObject(config->go, 10000);
            // The abort flag is read after the wait, so an Abort during the wait ends the binding
            // with E_ABORT and no data.
            if (self->m_aborted) {
                sink->ReportResult(E_ABORT, 0, nullptr);
                return;
            }
            self->Fill();
            sink->ReportData(BSCF_FIRSTDATANOTIFICATION, self->Size(), self->Size());
            sink->ReportResult(S_OK, 200, L"done");
        });
        // E_PENDING tells the caller that the results arrive later through the sink.
        return E_PENDING;
    }
    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override {
        ++m_config->aborts;
        m_aborted = true;
        SetEvent(m_config->go);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate(DWORD) override {
        ++m_config->terminates;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        std::lock_guard lock(m_mutex);
        // Takes the smallest of the request size, chunk and the bytes left: a 9-byte "fake body"
        // with chunk 3 and cb 100 gives three reads of 3 bytes, then S_FALSE.
        size_t count = std::min<size_t>({cb, m_config->chunk, m_data.size() - m_position});
        if (count == 0) return S_FALSE;
        std::memcpy(pv, m_data.data() + m_position, count);
        m_position += count;
        *pcbRead = static_cast<ULONG>(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE ParseUrl(LPCWSTR, PARSEACTION, DWORD, LPWSTR, DWORD, DWORD*,
                                       DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE CombineUrl(LPCWSTR, LPCWSTR relative, DWORD, LPWSTR result,
                                         DWORD cchResult, DWORD* pcchResult, DWORD) override {
        std::wstring text = relative;
        if (m_config->mapPrefix.empty() || text.rfind(L"page:", 0) != 0) {
            return INET_E_DEFAULT_ACTION;
        }
        text = m_config->mapPrefix + text.substr(5);
        // When the buffer can't hold the text plus its terminator, it returns S_FALSE and writes
        // nothing.
        if (text.size() + 1 > cchResult) return S_FALSE;
        std::wmemcpy(result, text.c_str(), text.size() + 1);
        *pcchResult = static_cast<DWORD>(text.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CompareUrl(LPCWSTR, LPCWSTR, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE QueryInfo(LPCWSTR, QUERYOPTION, DWORD, LPVOID, DWORD, DWORD*,
                                        DWORD) override {
        return INET_E_QUERYOPTION_UNKNOWN;
    }

private:
    // Start calls this, so each start reloads the body and rewinds reading to the beginning.
    void Fill() {
        std::lock_guard lock(m_mutex);
        m_data = m_config->body;
        m_position = 0;
    }
    ULONG Size() {
        std::lock_guard lock(m_mutex);
        return static_cast<ULONG>(m_data.size());
    }

    std::shared_ptr<FakeConfig> m_config;
    std::atomic<bool> m_aborted{false};
    // Guards m_data and m_position between the worker thread, which calls Fill and Size, and Read.
    std::mutex m_mutex;
    std::string m_data;
    size_t m_position = 0;
};

class FakeFactory : public snapvue::ComBase<IClassFactory> {
public:
    explicit FakeFactory(std::shared_ptr<FakeConfig> config) : m_config(std::move(config)) {}
    // Each call makes a new FakeProtocol sharing this factory's config; the outer unknown is
    // ignored, and the object survives only through the interface handed out by QueryInterface.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
        auto protocol = snapvue::MakeComObject<FakeProtocol>(m_config);
        return protocol->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<FakeConfig> m_config;
};

inline constexpr CLSID kFakeClsid = {
    0x5E1F3001, 0x7A11, 0x4C0D, {0x9B, 0x12, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01}};

// A namespace registration for the scope of a test.
class ScopedNameSpace {
public:
    // The registration result is kept for Result(); the result of CoInternetGetSession is not
    // checked.
    ScopedNameSpace(std::shared_ptr<FakeConfig> config, const wchar_t* scheme)
        : m_factory(snapvue::MakeComObject<FakeFactory>(std::move(config))), m_scheme(scheme) {
        CoInternetGetSession(0, m_session.GetAddressOf(), 0);
        m_result = m_session->RegisterNameSpace(m_factory.Get(), kFakeClsid, scheme, 0, nullptr, 0);
    }
    // Unregisters with the same factory and scheme and ignores the result, so an earlier manual
    // unregistration makes this call harmless.
    ~ScopedNameSpace() { m_session->UnregisterNameSpace(m_factory.Get(), m_scheme.c_str()); }
    HRESULT Result() const { return m_result; }
    IClassFactory* Factory() const { return m_factory.Get(); }

private:
    snapvue::ComPtr<IInternetSession> m_session;
    snapvue::ComPtr<FakeFactory> m_factory;
    std::wstring m_scheme;
    HRESULT m_result = E_FAIL;
};

}  // namespace urltest
