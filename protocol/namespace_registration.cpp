/*
 * Registers the handler's class factory with the browser session for each scheme in
 * kNamespaceSchemes and removes those registrations again; Unregister works only with the factory
 * that a successful Register kept.
 */
#include "protocol/namespace_registration.h"

#include "platform/com/activation.h"
#include "platform/urlmon/session.h"
#include "snapvue/class_ids.h"

namespace snapvue {

HRESULT NamespaceRegistration::Register() {
    if (m_registered) return S_FALSE;
    m_registered = true;
    ComPtr<IInternetSession> session;
    HRESULT hr = CoInternetGetSession(0, session.GetAddressOf(), 0);
    if (FAILED(hr)) return hr;
    ComPtr<IClassFactory> factory;
    hr = CoGetClassObject(CLSID_MLFPHandler, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) return hr;
    for (const wchar_t* scheme : kNamespaceSchemes) {
        session->RegisterNameSpace(factory.Get(), CLSID_MLFPHandler, scheme, 0, nullptr, 0);
    }
    // Kept only after both lookups succeeded, so an early failure leaves m_factory empty and
    // Unregister returns S_OK without asking for the session.
    m_factory = std::move(factory);
    return S_OK;
}

HRESULT NamespaceRegistration::Unregister() {
    if (!m_factory) return S_OK;
    ComPtr<IInternetSession> session;
    HRESULT hr = CoInternetGetSession(0, session.GetAddressOf(), 0);
    if (FAILED(hr)) return hr;
    for (const wchar_t* scheme : kNamespaceSchemes) {
        session->UnregisterNameSpace(m_factory.Get(), scheme);
    }
    m_factory.Reset();
    return S_OK;
}

}  // namespace snapvue
