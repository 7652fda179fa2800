/*
 * Runs a UrlBinding request on the thread that starts it. Each request is a BindingCore that owns
 * a hidden message-only window, and every handler it tries gets a BindingSink tagged with a
 * generation number. Sinks turn handler callbacks, from any thread, into Reports that Queue
 * appends under a mutex, posting one kReportsWaiting message per batch. The window procedure then
 * calls HandleReports, which tells the client, reads data and ends the request through Finish and
 * Close. m_self keeps the core alive from Start until Close, and generation numbers let the
 * reports of a handler that gave up be thrown away.
 */
#include "platform/urlmon/binding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/memory.h"
#include "platform/urlmon/session.h"
#include "platform/urlmon/url_parts.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"

namespace snapvue {
namespace detail {
namespace {

constexpr wchar_t kWindowClass[] = L"SnapvueUrlBinding";
// Private message meaning the report queue is not empty; at most one is outstanding at a time, as
// m_posted tracks.
constexpr UINT kReportsWaiting = WM_USER + 1;
// ReadData asks for at most this many bytes per Read and allocates one buffer of this size per
// call.
constexpr ULONG kReadChunk = 64 * 1024;

struct Report {
    // One handler callback, copied so it can cross threads; which fields are set depends on kind,
    // as marked.
    enum Kind { Progress, Data, Result, Switch };
    Report(Kind k, unsigned g) : kind(k), generation(g) {}
    Kind kind;
    // The generation of the sink that sent it; Queue drops the report unless this equals the
    // core's current generation.
    unsigned generation;
    ULONG code = 0;     // progress: status code
    HRESULT hr = S_OK;  // result
    DWORD error = 0;    // result
    std::wstring text;
    // A by-value copy of the handler's data, handed back to the same handler's Continue on the
    // starting thread.
    PROTOCOLDATA data{};  // switch
};

LRESULT CALLBACK BindingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool RegisterWindowClass() {
    // Runs once per process and the outcome is reused; a class already registered under this name
    // counts as registered.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = BindingWindowProc;
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0 ||
               GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS);
    }();
    return registered;
}

}  // namespace

// The state of one request, shared by the handle, the hidden window and the sinks. Everything
// but the report queue belongs to the starting thread.
class BindingCore : public std::enable_shared_from_this<BindingCore> {
public:
    ~BindingCore() = default;

    HRESULT Start(LPCWSTR url, DWORD bindFlags, UrlBindingClient* client,
                  const BindCredentials* credentials);
    void Abort();
    // Running from the moment Start takes its self-reference until Close drops it.
    bool Active() const { return m_self != nullptr; }
    std::wstring ContentType() const { return m_contentType; }

    // Any thread: queues a report of the sink of generation and wakes the window.
    void Queue(Report report);
    // The starting thread, from the window: handles the queued reports.
    void HandleReports();

private:
    void AskHandlers(LPCWSTR url, DWORD bindFlags, HRESULT* outcome);
    void ReadData();
    void Finish(HRESULT hr, DWORD error, const std::wstring& text);
    void Close();

    // While set, the core outlives every other owner, so the raw pointer stored in the window
    // stays valid; Close resets it, which may destroy the core.
    std::shared_ptr<BindingCore> m_self;  // held while the request runs
    // Its GWLP_USERDATA holds this core's raw pointer until Close clears it.
    HWND m_window = nullptr;
    UrlBindingClient* m_client = nullptr;
    std::shared_ptr<const BindCredentials> m_credentials;
    ComPtr<IInternetProtocol> m_protocol;
    std::wstring m_contentType;

    std::mutex m_mutex;  // guards the members below
    std::deque<Report> m_reports;
    unsigned m_generation = 0;  // the sink whose reports count
    // True while a kReportsWaiting message is posted but not yet taken by HandleReports, so a
    // burst of reports costs one message.
    bool m_posted = false;
    // Set by Close; afterwards Queue drops every report, including late ones from a handler still
    // holding its sink.
    bool m_closed = false;
};

namespace {

// The credentials a binding offers its handler.
class OfferedCredentials : public ComBase<IAuthenticate> {
public:
    explicit OfferedCredentials(std::shared_ptr<const BindCredentials> credentials)
        : m_credentials(std::move(credentials)) {}

    // Hands out fresh CoTaskMemAlloc copies that the caller frees; a null window means no parent
    // for any prompt. If either copy fails, both are freed (one may be null) and both out strings
    // are nulled, so the caller never gets half an answer.
    HRESULT STDMETHODCALLTYPE Authenticate(HWND* phwnd, LPWSTR* pszUsername,
                                           LPWSTR* pszPassword) override {
        if (phwnd == nullptr || pszUsername == nullptr || pszPassword == nullptr) {
            return E_INVALIDARG;
        }
        *phwnd = nullptr;
        *pszUsername = Copy(m_credentials->userName);
        *pszPassword = Copy(m_credentials->password);
        if (*pszUsername == nullptr || *pszPassword == nullptr) {
            CoTaskMemFree(*pszUsername);
            CoTaskMemFree(*pszPassword);
            *pszUsername = *pszPassword = nullptr;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    static LPWSTR Copy(const std::wstring& text) {
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        if (copy != nullptr) {
            text.copy(copy, text.size());
            // std::wstring::copy writes no terminator, so it is added here.
            copy[text.size()] = L'\0';
        }
        return copy;
    }

    std::shared_ptr<const BindCredentials> m_credentials;
};

// The sink and bind information handed to one handler. It reaches its binding through a weak
// reference and keeps itself alive until the handler reports its result.
class BindingSink : public ComBase<IInternetProtocolSink, IInternetBindInfo, IServiceProvider> {
public:
    BindingSink(std::weak_ptr<BindingCore> core, unsigned generation, DWORD bindFlags,
                std::shared_ptr<const BindCredentials> credentials)
        : m_core(std::move(core)),
          m_generation(generation),
          m_bindFlags(bindFlags),
          m_credentials(std::move(credentials)) {
        AddRef();  // the hold released by DropHold
    }

    // The exchange makes the hold go at most once, though both ReportResult and a failed Start in
    // AskHandlers may call this.
    void DropHold() {
        if (!m_held.exchange(false)) return;
        Release();
    }

    // The handler's data is copied because it is only queued here; HandleReports passes the copy
    // to Continue on the starting thread.
    HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA* pProtocolData) override {
        if (pProtocolData == nullptr) return E_INVALIDARG;
        Report report{Report::Switch, m_generation};
        report.data = *pProtocolData;
        return Send(std::move(report));
    }
    HRESULT STDMETHODCALLTYPE ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) override {
        Report report{Report::Progress, m_generation};
        report.code = ulStatusCode;
        return Send(std::move(report), szStatusText);
    }
    // The flags and byte counts are ignored: HandleReports reads until the handler says there is
    // no more, whatever was announced.
    HRESULT STDMETHODCALLTYPE ReportData(DWORD, ULONG, ULONG) override {
        return Send(Report{Report::Data, m_generation});
    }
    HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hrResult, DWORD dwError,
                                           LPCWSTR szResult) override {
        Report report{Report::Result, m_generation};
        report.hr = hrResult;
        report.error = dwError;
        // Queued before the hold is dropped, because dropping it may delete this sink, and nothing
        // after it touches members.
        HRESULT hr = Send(std::move(report), szResult);
        DropHold();  // may delete this
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override {
        if (grfBINDF == nullptr || pbindinfo == nullptr) return E_INVALIDARG;
        // The caller's cbSize decides how much is written. A smaller structure gets only its first
        // size bytes of a zeroed BINDINFO with cbSize kept and the verb GET, and bytes past
        // sizeof(BINDINFO) stay untouched. At least the cbSize field itself must fit.
        ULONG size = pbindinfo->cbSize;
        if (size < sizeof(ULONG)) return E_INVALIDARG;
        *grfBINDF = m_bindFlags;
        BINDINFO info{};
        info.cbSize = size;
        info.dwBindVerb = BINDVERB_GET;
        std::memcpy(pbindinfo, &info, std::min<size_t>(size, sizeof info));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindString(ULONG, LPOLESTR*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }

    // IID_IAuthenticate: the credentials the binding was given; else E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID guidService, REFIID riid,
                                           void** ppvObject) override {
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        // Only the authentication service is offered, and only when the binding was given
        // credentials; any other request gets E_NOINTERFACE with *ppvObject left null.
        if (!IsEqualGUID(guidService, IID_IAuthenticate) || !m_credentials) return E_NOINTERFACE;
        // Each call makes a new object sharing the same credentials; its QueryInterface picks the
        // interface riid asks for, and the caller's reference is the one that remains.
        ComPtr<OfferedCredentials> offered = MakeComObject<OfferedCredentials>(m_credentials);
        if (!offered) return E_OUTOFMEMORY;
        return offered->QueryInterface(riid, ppvObject);
    }

private:
    // Copying the text or queueing may throw std::bad_alloc, which becomes E_OUTOFMEMORY. Once the
    // core is gone the report is dropped and S_OK is still returned, so a handler that outlives
    // its binding just talks into nothing.
    HRESULT Send(Report report, LPCWSTR text = nullptr) {
        try {
            if (text != nullptr) report.text = text;
            if (std::shared_ptr<BindingCore> core = m_core.lock()) core->Queue(std::move(report));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Weak, so a handler that keeps its sink does not keep the binding alive.
    std::weak_ptr<BindingCore> m_core;
    const unsigned m_generation;
    const DWORD m_bindFlags;
    const std::shared_ptr<const BindCredentials> m_credentials;
    // True until DropHold releases the reference the constructor took.
    std::atomic<bool> m_held{true};
};

LRESULT CALLBACK BindingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kReportsWaiting) {
        // Zero after Close, so a message posted just before the binding closed is ignored.
        auto* core = reinterpret_cast<BindingCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (core != nullptr) core->HandleReports();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HRESULT BindingCore::Start(LPCWSTR url, DWORD bindFlags, UrlBindingClient* client,
                           const BindCredentials* credentials) {
    if (!RegisterWindowClass()) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    // A message-only window (HWND_MESSAGE): it receives posted messages on this thread but is
    // never shown.
    m_window = CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    if (m_window == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    // Set before any handler runs, so the first posted report finds the core.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_client = client;
    try {
        // Copied so the caller's credentials need not outlive Start; the sinks share this copy.
        if (credentials != nullptr) m_credentials = std::make_shared<BindCredentials>(*credentials);
    } catch (const std::bad_alloc&) {
        Close();
        return E_OUTOFMEMORY;
    }
    // From here the core keeps itself alive; shared_from_this needs the core to be owned by a
    // shared_ptr, which UrlBinding::Start makes.
    m_self = shared_from_this();

    // The first handler that takes the request keeps it.
    HRESULT outcome = INET_E_UNKNOWN_PROTOCOL;
    try {
        AskHandlers(url, bindFlags, &outcome);
    } catch (const std::bad_alloc&) {
        Close();
        return E_OUTOFMEMORY;
    }
    // No handler took the request: for a network scheme this becomes INET_E_CANNOT_CONNECT.
    if (outcome == INET_E_UNKNOWN_PROTOCOL && IsNetworkScheme(UrlScheme(url))) {
        outcome = INET_E_CANNOT_CONNECT;
    }
    // A handler that returned E_PENDING or success is running and will report for itself. Any
    // other failure is queued as a Result, so the client learns it in OnBindingComplete from the
    // message loop, while Start itself returns S_OK.
    if (FAILED(outcome) && outcome != E_PENDING) {
        // Reported like a handler's result, so that the client always hears it the same way.
        Report report{Report::Result, 0};
        report.hr = outcome;
        {
            std::lock_guard lock(m_mutex);
            // Read under the lock so the report carries the current generation. With one handler
            // whose Start failed, its sink had 1 and the failure bumped it to 2, so this report,
            // tagged 2, passes Queue.
            report.generation = m_generation;
        }
        Queue(std::move(report));
    }
    return S_OK;
}

void BindingCore::AskHandlers(LPCWSTR url, DWORD bindFlags, HRESULT* outcomeOut) {
    HRESULT& outcome = *outcomeOut;
    // Handlers are tried in turn; the lambda returns true to go on to the next and false to stop
    // with outcome set.
    ForEachProtocolHandler(url, [&](IUnknown* handler) {
        ComPtr<IInternetProtocol> protocol;
        if (FAILED(handler->QueryInterface(IID_IInternetProtocol,
                                           reinterpret_cast<void**>(protocol.GetAddressOf())))) {
            return true;
        }
        unsigned generation;
        {
            std::lock_guard lock(m_mutex);
            // Each handler gets a fresh generation, so from now on only its own sink's reports are
            // accepted.
            generation = ++m_generation;
        }
        ComPtr<BindingSink> sink;
        // nothrow: an allocation failure ends the search with E_OUTOFMEMORY instead of throwing
        // out of the callback.
        sink.Attach(new (std::nothrow)
                        BindingSink(weak_from_this(), generation, bindFlags, m_credentials));
        if (!sink) {
            outcome = E_OUTOFMEMORY;
            return false;
        }
        m_protocol = protocol;
        HRESULT hr = protocol->Start(url, sink.Get(), sink.Get(), 0, 0);
        // USE_DEFAULT_PROTOCOLHANDLER passes the request on, and any failure other than E_PENDING
        // also means the handler did not take it. Either way its reports are thrown away and its
        // sink's hold is dropped, since no result will come.
        if (hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER || (FAILED(hr) && hr != E_PENDING)) {
            m_protocol = nullptr;
            {
                std::lock_guard lock(m_mutex);
                ++m_generation;  // whatever that handler reported does not count
                // After the bump no queued report matches, so this empties whatever the handler
                // reported from inside Start.
                std::erase_if(m_reports, [&](const Report& report) {
                    return report.generation != m_generation;
                });
            }
            sink->DropHold();
            // Only a pass-on moves to the next handler; a real failure stops the search with its
            // code.
            if (hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER) return true;
        }
        outcome = hr;
        return false;
    });
}

void BindingCore::Queue(Report report) {
    HWND window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Late or stale reports stop here: those arriving after Close, or from a sink whose
        // handler no longer counts.
        if (m_closed || report.generation != m_generation) return;
        m_reports.push_back(std::move(report));
        if (!m_posted) {
            m_posted = true;
            window = m_window;
        }
    }
    // Posted outside the lock; only the first report since the last drain posts.
    if (window != nullptr) PostMessageW(window, kReportsWaiting, 0, 0);
}

void BindingCore::HandleReports() {
    std::shared_ptr<BindingCore> keep = shared_from_this();  // a client may abort meanwhile
    std::deque<Report> reports;
    {
        std::lock_guard lock(m_mutex);
        // Takes the whole queue at once; reports that arrive while these are handled queue again
        // and post a new message, since m_posted is cleared.
        reports.swap(m_reports);
        m_posted = false;
    }
    for (Report& report : reports) {
        // A client call may have aborted or finished the binding; the remaining reports are then
        // dropped.
        if (!Active()) return;
        switch (report.kind) {
            case Report::Progress:
                if (report.code == BINDSTATUS_MIMETYPEAVAILABLE) m_contentType = report.text;
                if (m_client != nullptr) m_client->OnBindingProgress(report.code, report.text);
                break;
            case Report::Data:
                ReadData();
                break;
            case Report::Switch:
                if (m_protocol) m_protocol->Continue(&report.data);
                break;
            case Report::Result:
                // A successful result first drains what the handler still holds; the data
                // callbacks may abort, hence the second check.
                if (SUCCEEDED(report.hr)) ReadData();
                if (Active()) Finish(report.hr, report.error, report.text);
                break;
        }
    }
}

void BindingCore::ReadData() {
    if (!m_protocol) return;
    std::vector<BYTE> buffer(kReadChunk);
    // Active is checked each round because OnBindingData may abort the binding, which also clears
    // m_protocol.
    while (Active() && m_protocol) {
        ULONG read = 0;
        HRESULT hr = m_protocol->Read(buffer.data(), kReadChunk, &read);
        if (read > kReadChunk) read = 0;  // a handler that claims more than it was given
        if (read > 0 && m_client != nullptr) m_client->OnBindingData(buffer.data(), read);
        // S_FALSE (the end), E_PENDING (more later, announced by another data report) or any
        // failure stops the loop, as does an empty read.
        if (hr != S_OK || read == 0) break;
    }
}

void BindingCore::Finish(HRESULT hr, DWORD error, const std::wstring& text) {
    // Taken before Close clears m_client; keep holds the core because Close resets m_self.
    UrlBindingClient* client = m_client;
    std::shared_ptr<BindingCore> keep = shared_from_this();
    if (m_protocol) m_protocol->Terminate(0);
    Close();
    // Called last, after the binding is no longer active, so the client may start a new request
    // from within OnBindingComplete.
    if (client != nullptr) client->OnBindingComplete(hr, error, text);
}

void BindingCore::Abort() {
    if (!Active()) return;
    std::shared_ptr<BindingCore> keep = shared_from_this();
    ComPtr<IInternetProtocol> protocol = m_protocol;
    // Cleared before the handler is touched, so nothing it does while aborting reaches the client.
    m_client = nullptr;
    if (protocol) {
        protocol->Abort(E_ABORT, 0);
        protocol->Terminate(0);
    }
    Close();
}

// Ends the request on the starting thread: no more reports, no window, no handler.
void BindingCore::Close() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that concurrent Queue calls from sink threads drop their reports
        // from now on.
        m_closed = true;
        m_reports.clear();
    }
    m_client = nullptr;
    m_protocol = nullptr;
    if (m_window != nullptr) {
        // Cleared before the window goes, so any message still queued for it finds no core.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(std::exchange(m_window, nullptr));
    }
    // Last, since it may drop the final reference and destroy this core; callers hold keep.
    m_self.reset();
}

}  // namespace detail

UrlBinding& UrlBinding::operator=(UrlBinding&& other) noexcept {
    if (this != &other) {
        // A running request of this binding is aborted before it takes the other's.
        Abort();
        m_core = std::move(other.m_core);
    }
    return *this;
}

HRESULT UrlBinding::Start(LPCWSTR url, DWORD grfBINDF, UrlBindingClient* client,
                          const BindCredentials* credentials) {
    if (url == nullptr || url[0] == L'\0' || client == nullptr) return E_INVALIDARG;
    if (Active()) return E_UNEXPECTED;
    try {
        // make_shared is needed because BindingCore::Start calls shared_from_this.
        auto core = std::make_shared<detail::BindingCore>();
        HRESULT hr = core->Start(url, grfBINDF, client, credentials);
        // On failure the new core is thrown away and m_core stays as it was.
        if (FAILED(hr)) return hr;
        m_core = std::move(core);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void UrlBinding::Abort() {
    if (m_core) m_core->Abort();
    // Reset even when the request already finished, so the finished core is freed.
    m_core.reset();
}

bool UrlBinding::Active() const {
    return m_core && m_core->Active();
}

std::wstring UrlBinding::ContentType() const {
    return m_core ? m_core->ContentType() : std::wstring();
}

}  // namespace snapvue
