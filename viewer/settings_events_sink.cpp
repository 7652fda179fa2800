/*
 * Implements the settings sink: Connect and Unadvise go through the SinkAdvice using this object's
 * identity. The dispatch side knows a single name, OnChangeSettings, and Invoke forwards that
 * DISPID to the listener. Disconnect clears the listener before unadvising, so an event that still
 * arrives afterwards returns S_OK and reaches nobody.
 */
#include "viewer/settings_events_sink.h"

#include <cwchar>

namespace snapvue {

HRESULT SettingsEventsSink::Connect(IRegObject* settings) {
    return m_advice.Advise(settings, DIID__IRegObjectEvents, Identity());
}

void SettingsEventsSink::Unadvise() {
    m_advice.Unadvise(Identity());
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
    // Every slot starts as DISPID_UNKNOWN, so only the first name can ever resolve.
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    if (rgszNames[0] != nullptr && std::wcscmp(rgszNames[0], L"OnChangeSettings") == 0) {
        rgDispId[0] = DISPID_OnChangeSettings;
    } else {
        hr = DISP_E_UNKNOWNNAME;
    }
    // With several names the call fails even when the first matched. For example, cNames 2 with
    // "OnChangeSettings" first leaves rgDispId as {1, DISPID_UNKNOWN} and returns
    // DISP_E_UNKNOWNNAME.
    return cNames > 1 ? DISP_E_UNKNOWNNAME : hr;
}

HRESULT SettingsEventsSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) {
    if (dispIdMember != DISPID_OnChangeSettings) return DISP_E_MEMBERNOTFOUND;
    if (m_listener == nullptr) return S_OK;
    return m_listener->OnChangeSettings();
}

}  // namespace snapvue
