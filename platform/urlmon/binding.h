// A request for a URL made from a user-interface thread: the browser's way to URL monikers.
//
//   snapvue::UrlBinding binding;
//   binding.Start(L"htlfp:…", BINDF_ASYNCHRONOUS, &client);   // on the UI thread
//   …pump messages (GetMessageW / DispatchMessageW)…          // client is called from there
//
// Start asks the URL's handlers in the order of session.h and starts the first that takes the
// request. The handler may report through its IInternetProtocolSink from any thread; every
// report is queued and posted to a hidden message-only window of the starting thread, so the
// client hears progress, data and the result on that thread, in the order the handler reported
// them, only while that thread dispatches messages, and never from inside Start. Data is read
// (IInternetProtocol::Read until S_FALSE or E_PENDING) when the handler reports data and again
// when it reports its result; then the handler is terminated (IInternetProtocolRoot::Terminate)
// and released, and OnBindingComplete ends the binding. A request that no handler takes ends the
// same way: INET_E_CANNOT_CONNECT for http, https and ftp (there is no network),
// INET_E_UNKNOWN_PROTOCOL for other schemes; a handler's failing Start gives its code.
//
// A handler may keep the sink it was given without a reference: the sink stays alive until the
// handler reports its result (also after Abort), or until its Start failed.
#pragma once

#include <memory>
#include <string>

#include "platform/urlmon/urlmon.h"

namespace snapvue {

// What a binding reports; called on the thread that started the binding.
class UrlBindingClient {
public:
    // A BINDSTATUS_* code and its text (BINDSTATUS_MIMETYPEAVAILABLE: the content type).
    virtual void OnBindingProgress(ULONG statusCode, const std::wstring& text) = 0;
    // The next bytes of the content.
    virtual void OnBindingData(const BYTE* data, size_t size) = 0;
    // The end: the handler's result and error code (S_OK / 200, S_FALSE / 404, a failure code)
    // and its text. Nothing more is called after it.
    virtual void OnBindingComplete(HRESULT result, DWORD error, const std::wstring& text) = 0;

protected:
    ~UrlBindingClient() = default;
};

// A user name and password a binding offers its handler: the handler's sink answers
// IServiceProvider::QueryService(IID_IAuthenticate) with them. Never traced.
struct BindCredentials {
    std::wstring userName;
    std::wstring password;
};

namespace detail {
class BindingCore;
}

// One request at a time; use it on the thread that started it. Move-only; destroying it aborts
// a request still running.
class UrlBinding {
public:
    UrlBinding() = default;
    ~UrlBinding() { Abort(); }
    UrlBinding(UrlBinding&&) noexcept = default;
    UrlBinding& operator=(UrlBinding&& other) noexcept;
    UrlBinding(const UrlBinding&) = delete;
    UrlBinding& operator=(const UrlBinding&) = delete;

    // Starts a request for url. grfBINDF is what the handler reads from GetBindInfo. The client
    // must stay valid until OnBindingComplete or Abort. E_INVALIDARG for a null or empty url or
    // a null client, E_UNEXPECTED while a request is running, E_OUTOFMEMORY, and a failure
    // code when no hidden window can be made; on failure nothing is reported.
    // credentials (may be null) are offered to the handler.
    HRESULT Start(LPCWSTR url, DWORD grfBINDF, UrlBindingClient* client,
                  const BindCredentials* credentials = nullptr);

    // Stops a running request: no further call reaches the client, the handler is aborted
    // (Abort(E_ABORT, 0)) and terminated. Harmless when nothing runs.
    void Abort();

    // True from Start until OnBindingComplete has been called or Abort.
    bool Active() const;

    // The content type the handler reported (BINDSTATUS_MIMETYPEAVAILABLE) so far.
    std::wstring ContentType() const;

private:
    std::shared_ptr<detail::BindingCore> m_core;
};

}  // namespace snapvue
