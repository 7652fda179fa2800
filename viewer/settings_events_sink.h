// The viewer's side of _IRegObjectEvents: a sink object that connects to a settings object and
// turns OnChangeSettings into a call on a C++ listener (the viewer reloads its settings).
#pragma once

#include "platform/com/sink_advice.h"
#include "snapvue/reg_object_interfaces.h"

namespace snapvue {

class SettingsChangeListener {
public:
    // Called on the settings object's thread for every OnChangeSettings.
    virtual HRESULT OnChangeSettings() = 0;

protected:
    ~SettingsChangeListener() = default;
};

// Holds its listener weakly: the listener calls Disconnect() before it goes away.
class SettingsEventsSink final : public ComBase<_IRegObjectEvents> {
public:
    explicit SettingsEventsSink(SettingsChangeListener* listener) : m_listener(listener) {}

    // Advises this sink on settings' _IRegObjectEvents point (after disconnecting from a
    // previous one). E_POINTER for null; the point's failure otherwise (not connected then).
    HRESULT Connect(IRegObject* settings);
    // Unadvises (when connected) and forgets the listener; calls after it reach nobody.
    void Disconnect();
    bool IsConnected() const { return m_advice.Cookie() != 0; }
    // Unadvises (when connected); the listener stays for a later Connect.
    void Unadvise();

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    // Knows "OnChangeSettings" (DISPID 1); DISP_E_UNKNOWNNAME otherwise.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    // DISPID 1: the listener's OnChangeSettings result (S_OK without a listener);
    // DISP_E_MEMBERNOTFOUND for any other DISPID.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    ~SettingsEventsSink() override = default;

    SettingsChangeListener* m_listener;
    SinkAdvice m_advice;
};

}  // namespace snapvue
