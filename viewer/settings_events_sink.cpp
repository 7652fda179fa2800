#include "viewer/settings_events_sink.h"

#include <cwchar>

namespace snapvue {

HRESULT SettingsEventsSink::Connect(IRegObject* settings) {
    if (settings == nullptr) return E_POINTER;
    Unadvise();
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = settings->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(container.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(DIID__IRegObjectEvents, point.GetAddressOf());
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(Identity(), &cookie);
    if (FAILED(hr)) return hr;
    m_point = point;
    m_cookie = cookie;
    return S_OK;
}

void SettingsEventsSink::Unadvise() {
    if (m_point && m_cookie != 0) {
        // The point releases its reference to us: keep ourselves alive through the call.
        ComPtr<IUnknown> self(Identity());
        ComPtr<IConnectionPoint> point = std::move(m_point);
        DWORD cookie = m_cookie;
        m_cookie = 0;
        point->Unadvise(cookie);
        return;
    }
    m_point.Reset();
    m_cookie = 0;
}

// Still advised only when the point dropped us on its own; no keep-alive reference here.
SettingsEventsSink::~SettingsEventsSink() {
    if (m_point && m_cookie != 0) m_point->Unadvise(m_cookie);
}

void SettingsEventsSink::Disconnect() {
    m_listener = nullptr;
    Unadvise();
}

HRESULT SettingsEventsSink::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT SettingsEventsSink::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT SettingsEventsSink::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) {
    if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    if (rgszNames[0] != nullptr && std::wcscmp(rgszNames[0], L"OnChangeSettings") == 0) {
        rgDispId[0] = DISPID_OnChangeSettings;
    } else {
        hr = DISP_E_UNKNOWNNAME;
    }
    return cNames > 1 ? DISP_E_UNKNOWNNAME : hr;
}

HRESULT SettingsEventsSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) {
    if (dispIdMember != DISPID_OnChangeSettings) return DISP_E_MEMBERNOTFOUND;
    if (m_listener == nullptr) return S_OK;
    return m_listener->OnChangeSettings();
}

}  // namespace snapvue
