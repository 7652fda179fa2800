// Records the requests of the browser: a handler registered as namespace handler for some
// schemes notes each URL it is asked for and passes the request on. Namespace handlers are asked
// most recent first, so one registered before another sits behind it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/urlmon/session.h"
#include "platform/urlmon/urlmon.h"

namespace integrationtest {

using snapvue::ComPtr;
using snapvue::MakeComObject;

// URLs of the requests a recorder saw; handlers may be started on any thread.
struct RequestLog {
    std::mutex lock;
    std::vector<std::wstring> urls;

    std::vector<std::wstring> Snapshot() {
        std::lock_guard guard(lock);
        return urls;
    }
    void Clear() {
        std::lock_guard guard(lock);
        urls.clear();
    }
};

// Notes the URL and passes the request on to the next handler.
class RecordingProtocol : public snapvue::ComBase<IInternetProtocol> {
public:
    explicit RecordingProtocol(RequestLog* log) : m_log(log) {}
    HRESULT STDMETHODCALLTYPE Start(LPCWSTR url, IInternetProtocolSink*, IInternetBindInfo*, DWORD,
                                    HANDLE_PTR) override {
        std::lock_guard guard(m_log->lock);
        m_log->urls.push_back(url ? url : L"");
        return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    }
    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Terminate(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

private:
    RequestLog* m_log;
};

class RecordingFactory : public snapvue::ComBase<IClassFactory> {
public:
    explicit RecordingFactory(RequestLog* log) : m_log(log) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
        return MakeComObject<RecordingProtocol>(m_log)->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    RequestLog* m_log;
};

inline constexpr CLSID kRecorderClsid = {
    0x5E1F3002, 0x7A11, 0x4C0D, {0x9B, 0x12, 0x00, 0x00, 0x00, 0x00, 0x50, 0x02}};

// A recorder registered as namespace handler for some schemes while it lives. Namespace handlers
// are asked most recent first: one registered before the module's sits behind it.
class ScopedRecorder {
public:
    template <size_t N>
    ScopedRecorder(RequestLog* log, const wchar_t* const (&schemes)[N])
        : m_factory(MakeComObject<RecordingFactory>(log)), m_schemes(schemes, schemes + N) {
        CoInternetGetSession(0, m_session.GetAddressOf(), 0);
        for (const wchar_t* scheme : m_schemes) {
            EXPECT_EQ(m_session->RegisterNameSpace(m_factory.Get(), kRecorderClsid, scheme, 0,
                                                   nullptr, 0),
                      S_OK);
        }
    }
    ~ScopedRecorder() {
        for (const wchar_t* scheme : m_schemes) {
            m_session->UnregisterNameSpace(m_factory.Get(), scheme);
        }
    }
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;

private:
    ComPtr<IInternetSession> m_session;
    ComPtr<RecordingFactory> m_factory;
    std::vector<const wchar_t*> m_schemes;
};

}  // namespace integrationtest
