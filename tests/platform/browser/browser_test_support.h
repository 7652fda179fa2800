// Test doubles for the browser tests: an in-memory protocol ("tp:") that serves pages from a
// table and records what it was asked, a client site with the ambient download-control property
// and services, and a DWebBrowserEvents2 sink that records events in order.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/browser/web_browser.h"
#include "platform/com/memory.h"
#include "platform/com/variant.h"
#include "platform/urlmon/session.h"
#include "platform/win/message_queue.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"

namespace browsertest {

using snapvue::ComPtr;

// Dispatches the calling thread's messages until done() holds; false after the safety time-out.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
    // done() is checked before the first wait, so a condition that already holds returns at once
    // without pumping.
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        // Waits at most 20 ms for input, so done() is checked again regularly even when no message
        // arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

// A hand-shake for "nothing more happens": dispatches the calling thread's messages until a
// marker posted behind everything already queued comes out, so every message queued before the
// call has run. false after the safety time-out.
inline bool PumpQueuedMessages(DWORD timeoutMs = 20000) {
    // A private thread-message id; only a message with no window and this id ends the loop.
    constexpr UINT kMarker = WM_APP + 0x2F1;
    // If the marker cannot be posted there is nothing to wait for, so the call fails at once.
    if (!PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0)) return false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Messages posted earlier come out before the marker. Messages posted while
            // dispatching land behind it and are still queued when this returns.
            if (msg.hwnd == nullptr && msg.message == kMarker) return true;
            DispatchMessageW(&msg);
        }
        // The time-out is checked only after the queue has been drained.
        if (GetTickCount64() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// What the "tp:" protocol serves and what it saw. Requests run on the thread that starts them.
struct Server {
    std::map<std::wstring, std::string> pages;  // URL -> body; others answer 404
    std::vector<std::wstring> requests;         // URLs in the order they were started
    // The bind flags each Start read from its bind info, kept in the same order as requests.
    std::vector<DWORD> bindFlags;
    std::wstring holdUrl;    // answered only when aborted
    std::wstring secretUrl;  // 401 unless the request offers these credentials
    std::wstring user = L"tester";
    std::wstring password = L"secret";
    bool authenticated = false;  // a request offered them
    // Counts Abort calls on every protocol instance, whether or not it held a request.
    int aborts = 0;

    // Counts exact matches only, so the same page under a different case or query counts apart.
    int Count(const std::wstring& url) const {
        int n = 0;
        for (const auto& r : requests) n += r == url;
        return n;
    }
};

// A fresh instance serves each request. Start answers at once for every URL except holdUrl: it
// reports 401 or 404, or the MIME type, all the data and the result, before it returns. Read then
// hands out the body.
class TestProtocol : public snapvue::ComBase<IInternetProtocol> {
public:
    explicit TestProtocol(Server* server) : m_server(server) {}

    HRESULT STDMETHODCALLTYPE Start(LPCWSTR url, IInternetProtocolSink* sink,
                                    IInternetBindInfo* info, DWORD, HANDLE_PTR) override {
        // Recorded before any decision, so held, refused and missing URLs all count as requests.
        m_server->requests.push_back(url);
        DWORD flags = 0;
        BINDINFO bindInfo{};
        bindInfo.cbSize = sizeof bindInfo;
        // cbSize must be set before the call; only the flags are kept.
        info->GetBindInfo(&flags, &bindInfo);
        m_server->bindFlags.push_back(flags);
        // A held request reports nothing until Abort. This leaves the load in progress, which the
        // Stop test relies on.
        if (url == m_server->holdUrl) {
            m_heldSink = sink;
            return S_OK;
        }
        // A request without matching credentials gets 401. The browser's retry is expected to
        // offer them through the sink's services.
        if (url == m_server->secretUrl && !OffersCredentials(sink)) {
            // Ends the request with status 401 and no data.
            sink->ReportResult(S_FALSE, 401, nullptr);
            return S_OK;
        }
        auto page = m_server->pages.find(url);
        if (page == m_server->pages.end()) {
            sink->ReportResult(S_FALSE, 404, nullptr);
            return S_OK;
        }
        // Each request has its own instance, so the body copy and the read position start fresh.
        m_data = page->second;
        // Every served page is announced as text/html, whatever its URL.
        sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, L"text/html");
        // All data arrives in one notification: first and last flags together, with progress and
        // total both equal to the full size.
        sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION,
                         static_cast<ULONG>(m_data.size()), static_cast<ULONG>(m_data.size()));
        sink->ReportResult(S_OK, 200, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
    // Every Abort is counted. Only a held request has a sink to answer; exchange clears it, so a
    // second Abort reports nothing.
    HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override {
        ++m_server->aborts;
        if (m_heldSink) std::exchange(m_heldSink, nullptr)->ReportResult(E_ABORT, 0, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // m_position never passes the size, so the remainder cannot wrap. For a 10-byte body read
        // 4 bytes at a time, the reads give 4, 4 and 2, then 0 with S_FALSE.
        size_t count = std::min<size_t>(cb, m_data.size() - m_position);
        *pcbRead = static_cast<ULONG>(count);
        // S_FALSE with zero bytes marks the end of the data.
        if (count == 0) return S_FALSE;
        std::memcpy(pv, m_data.data() + m_position, count);
        m_position += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

private:
    // What a real handler does: asks the request's sink for the credentials it offers.
    bool OffersCredentials(IInternetProtocolSink* sink) {
        // Goes from the sink to IServiceProvider to IAuthenticate. If either query fails, no
        // credentials are offered.
        snapvue::ComPtr<IServiceProvider> services;
        snapvue::ComPtr<IAuthenticate> offered;
        if (FAILED(sink->QueryInterface(IID_IServiceProvider,
                                        reinterpret_cast<void**>(services.GetAddressOf()))) ||
            FAILED(services->QueryService(IID_IAuthenticate, IID_IAuthenticate,
                                          reinterpret_cast<void**>(offered.GetAddressOf())))) {
            return false;
        }
        HWND window = nullptr;
        LPWSTR user = nullptr, password = nullptr;
        // Both strings are compared only when Authenticate returns exactly S_OK.
        bool match = offered->Authenticate(&window, &user, &password) == S_OK &&
                     m_server->user == user && m_server->password == password;
        // The strings come from CoTaskMemAlloc, as TestAuthenticate::Copy shows, so they are freed
        // here whether or not they matched.
        CoTaskMemFree(user);
        CoTaskMemFree(password);
        // Only ever set here, never cleared; tests reset it themselves between cases.
        if (match) m_server->authenticated = true;
        return match;
    }

    Server* m_server;
    IInternetProtocolSink* m_heldSink = nullptr;  // kept without a reference, as handlers may
    std::string m_data;
    size_t m_position = 0;
};

class TestProtocolFactory : public snapvue::ComBase<IClassFactory> {
public:
    explicit TestProtocolFactory(Server* server) : m_server(server) {}
    // Every instance shares the one Server, so all requests record into the same log; the outer
    // unknown is ignored.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
        return snapvue::MakeComObject<TestProtocol>(m_server)->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Server* m_server;
};

// Passed with the factory when the tp namespace is registered.
inline constexpr CLSID kTestProtocolClsid = {
    0x5E1F3001, 0x7A11, 0x4C0D, {0x9B, 0x12, 0x00, 0x00, 0x00, 0x00, 0x50, 0x01}};

// "tp" registered as a namespace for the scope of a test.
class ScopedProtocol {
public:
    explicit ScopedProtocol(Server* server)
        : m_factory(snapvue::MakeComObject<TestProtocolFactory>(server)) {
        // Registering in the URL-moniker session makes tp: URLs reach TestProtocolFactory.
        CoInternetGetSession(0, m_session.GetAddressOf(), 0);
        m_session->RegisterNameSpace(m_factory.Get(), kTestProtocolClsid, L"tp", 0, nullptr, 0);
    }
    // Unregisters the same factory under the same scheme, so tp: lasts exactly as long as this
    // object.
    ~ScopedProtocol() { m_session->UnregisterNameSpace(m_factory.Get(), L"tp"); }

private:
    ComPtr<IInternetSession> m_session;
    ComPtr<TestProtocolFactory> m_factory;
};

// Hands out fixed credentials and counts the calls, so tests can see how often the browser asked.
class TestAuthenticate : public snapvue::ComBase<IAuthenticate> {
public:
    // The defaults equal Server's default user and password, so a default instance passes the
    // server's check.
    explicit TestAuthenticate(const wchar_t* user = L"tester", const wchar_t* password = L"secret")
        : m_user(user), m_password(password) {}
    HRESULT STDMETHODCALLTYPE Authenticate(HWND* phwnd, LPWSTR* user, LPWSTR* password) override {
        ++calls;
        *phwnd = nullptr;
        *user = Copy(m_user);
        *password = Copy(m_password);
        return S_OK;
    }
    int calls = 0;

private:
    // The caller frees the result with CoTaskMemFree, so it is allocated with CoTaskMemAlloc. The
    // byte count includes the terminator: "tester" needs 7 wchar_t, which is 14 bytes.
    static LPWSTR Copy(const wchar_t* text) {
        size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(copy, text, bytes);
        return copy;
    }
    // Only the pointers are kept, so the strings must outlive the object; the tests pass literals.
    const wchar_t* m_user;
    const wchar_t* m_password;
};

// A security manager that records ProcessUrlAction and answers from its policies (allow for
// actions it has none for; INET_E_DEFAULT_ACTION for kLeaveToPlatform).
class RecordingSecurityManager : public snapvue::ComBase<IInternetSecurityManager> {
public:
    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite** site) override {
        *site = nullptr;
        return S_OK;
    }
    // Zone mapping and security ids are left to the default manager.
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy,
                                               DWORD cbPolicy, BYTE*, DWORD, DWORD,
                                               DWORD) override {
        // Recorded before answering, so actions answered with INET_E_DEFAULT_ACTION are logged
        // too.
        actions.emplace_back(url, action);
        auto found = policies.find(action);
        // With policies {ACTIVEX_RUN: DISALLOW}, ACTIVEX_RUN answers DISALLOW and every other
        // action answers ALLOW.
        DWORD answer = found != policies.end() ? found->second : URLPOLICY_ALLOW;
        if (answer == kLeaveToPlatform) return INET_E_DEFAULT_ACTION;
        // The policy is written only when the buffer can hold a DWORD.
        if (policy != nullptr && cbPolicy >= 4) std::memcpy(policy, &answer, 4);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                                DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override {
        return E_NOTIMPL;
    }
    static constexpr DWORD kLeaveToPlatform = 0xFFFFFFFF;
    // The URL and action of each call, in call order.
    std::vector<std::pair<std::wstring, DWORD>> actions;
    // Action to answer; tests replace the whole map between cases.
    std::map<DWORD, DWORD> policies;
};

// The container's site: the ambient download-control flags through IDispatch, services.
class TestSite : public snapvue::ComBase<IOleClientSite, IDispatch, IServiceProvider> {
public:
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        // Only a property get of the download-control ambient is answered; every other DISPID
        // gives DISP_E_MEMBERNOTFOUND.
        if (dispid != DISPID_AMBIENT_DLCONTROL || !(flags & DISPATCH_PROPERTYGET) ||
            result == nullptr) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Counts each answered read, so tests can tell when the browser reads the flags again.
        ++ambientReads;
        // Clears whatever the caller left in the result before overwriting it.
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(downloadControl);
        return S_OK;
    }

    // Only two services are offered, each only once the test has set its pointer; anything else
    // gives E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
        *object = nullptr;
        if (IsEqualGUID(service, SID_SInternetSecurityManager) && securityManager) {
            return securityManager->QueryInterface(riid, object);
        }
        // IAuthenticate is requested under its own IID as the service id.
        if (IsEqualGUID(service, IID_IAuthenticate) && authenticate) {
            return authenticate->QueryInterface(riid, object);
        }
        return E_NOINTERFACE;
    }

    // The default lets images download.
    DWORD downloadControl = DLCTL_DLIMAGES;
    int ambientReads = 0;
    ComPtr<IInternetSecurityManager> securityManager;
    ComPtr<IAuthenticate> authenticate;
};

// Records DWebBrowserEvents2 as "<event> <who> <url>": who is "top" for the top browser and
// "frame" for a nested one; url is the last segment of the event's URL.
class EventSink : public snapvue::ComBase<DWebBrowserEvents2> {
public:
    // The top browser's IUnknown, kept without a reference and compared by identity to tell the
    // top from frames.
    explicit EventSink(IUnknown* top) : m_top(top) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // rgvarg holds the arguments last first, so arg(i) is the i-th declared parameter. With cArgs
    // 7, arg(0) is rgvarg[6].
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        // Arguments arrive last first.
        auto arg = [&](UINT i) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
        switch (dispid) {
            // BeforeNavigate2's parameters are the browser, URL, flags, target frame name, post
            // data, headers and Cancel, so arg(1) is the URL, arg(3) the target and arg(6) Cancel.
            case DISPID_BEFORENAVIGATE2: {
                std::wstring url = Text(arg(1));
                Record(L"BN", arg(0).pdispVal, url);
                targets.push_back(Text(arg(3)));
                // Setting the by-reference Cancel to VARIANT_TRUE stops this navigation.
                if (cancelUrl && cancelUrl(url)) *arg(6).pboolVal = VARIANT_TRUE;
                break;
            }
            case DISPID_NAVIGATECOMPLETE2:
                Record(L"NC", arg(0).pdispVal, Text(arg(1)));
                break;
            case DISPID_DOCUMENTCOMPLETE:
                Record(L"DC", arg(0).pdispVal, Text(arg(1)));
                // Only the top browser's DocumentComplete counts here; WaitForTop waits on this
                // number.
                if (IsTop(arg(0).pdispVal)) ++topCompletes;
                if (onDocumentComplete) onDocumentComplete(arg(0).pdispVal);
                break;
            // NewWindow2 passes the new window's slot and then Cancel. Detach hands the caller its
            // own reference to newWindow; without one, the sink cancels.
            case DISPID_NEWWINDOW2:
                events.push_back(L"NW");
                if (newWindow) {
                    *arg(0).ppdispVal = ComPtr<IDispatch>(newWindow).Detach();
                } else {
                    *arg(1).pboolVal = VARIANT_TRUE;
                }
                break;
            case DISPID_NAVIGATEERROR:
                Record(L"NE", arg(0).pdispVal, Text(arg(1)));
                break;
            // Download events are recorded bare, as "DB" and "DL", with no browser or URL.
            case DISPID_DOWNLOADBEGIN:
                events.push_back(L"DB");
                break;
            case DISPID_DOWNLOADCOMPLETE:
                events.push_back(L"DL");
                break;
            default:
                break;
        }
        // Runs after recording, for every DISPID including ones not handled above.
        if (onEvent) onEvent(dispid);
        return S_OK;
    }

    // The events named (BN, NC, DC, ...) in order.
    std::vector<std::wstring> Only(std::initializer_list<const wchar_t*> kinds) const {
        // Keeps events whose kind matches whole: "DC frame a.htm" matches DC, but a longer kind
        // such as "DCX" would not, since the third character must be a blank or the end. The
        // result keeps the order of events.
        std::vector<std::wstring> result;
        for (const auto& e : events) {
            for (const wchar_t* kind : kinds) {
                if (e.rfind(kind, 0) == 0 && (e.size() == 2 || e[2] == L' ')) result.push_back(e);
            }
        }
        return result;
    }

    std::vector<std::wstring> events;
    std::vector<std::wstring> targets;
    int topCompletes = 0;
    std::function<bool(const std::wstring&)> cancelUrl;
    std::function<void(IDispatch*)> onDocumentComplete;
    std::function<void(DISPID)> onEvent;
    ComPtr<IDispatch> newWindow;  // handed out by NewWindow2; null: cancel

    // Unwraps one level of VT_BYREF|VT_VARIANT, as the browser events pass their URLs. Anything
    // that is not a non-null BSTR gives empty text.
    static std::wstring Text(const VARIANT& v) {
        const VARIANT* value = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
        return value->vt == VT_BSTR && value->bstrVal ? value->bstrVal : L"";
    }
    static std::wstring Last(const std::wstring& url) {
        size_t slash = url.find_last_of(L"/:");
        return slash == std::wstring::npos ? url : url.substr(slash + 1);
    }

private:
    // By COM identity, two interfaces belong to the same object only when their IUnknown pointers
    // match, so this works whatever interface the event passed.
    bool IsTop(IDispatch* who) const {
        ComPtr<IUnknown> identity;
        who->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
        return identity.Get() == m_top;
    }
    void Record(const wchar_t* kind, IDispatch* who, const std::wstring& url) {
        std::wstring name = IsTop(who) ? L"top" : L"frame";
        events.push_back(std::wstring(kind) + L" " + name + L" " + Last(url));
    }
    IUnknown* m_top;
};

}  // namespace browsertest
