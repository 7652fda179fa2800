// RegObject: the settings object. In registry mode it reads and writes values under a key path
// of HKEY_CURRENT_USER (reading falls back to HKEY_LOCAL_MACHINE); in provider mode it forwards
// to a host's settings provider (ISettingsProvider, called late bound). Listeners connect to
// its _IRegObjectEvents point and hear OnChangeSettings when the source changes or the provider
// reports a change. Apartment-threaded: every call comes from the creating thread.
#pragma once

#include <memory>
#include <string>

#include "platform/com/connection_point.h"
#include "snapvue/reg_object_interfaces.h"

namespace snapvue {

// The key under HKEY_LOCAL_MACHINE and the value naming the product's settings root.
inline constexpr const wchar_t* kOrbelApplicationKey =
    L"SOFTWARE\\Tervane Works\\Orbel Application";
inline constexpr const wchar_t* kDefaultRootValueName = L"DefaultOrbelRegistryRoot";

// The settings key path for the installed root: "<root>\VekTest\SnapShot", or empty when the
// root value cannot be read (a missing key or value, not a string, or longer than 260 bytes).
std::wstring DefaultSettingsPath();

class RegObjectProviderSink;

class RegObject final
    : public DispatchImpl<IRegObject, ComBase<IRegObject, IConnectionPointContainer>> {
public:
    // Registry mode with DefaultSettingsPath(). Throws std::bad_alloc.
    RegObject();
    ~RegObject() override;

    HRESULT STDMETHODCALLTYPE SetRegSource(VARIANT source, BSTR root) override;
    HRESULT STDMETHODCALLTYPE SetValue(BSTR Name, VARIANT val, LONG bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetValueByName(BSTR Name, VARIANT* val) override;
    HRESULT STDMETHODCALLTYPE GetValueInRoot(BSTR root, BSTR Name, VARIANT* val) override;

    // E_NOTIMPL (*ppEnum cleared when not null).
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    // The _IRegObjectEvents point; CONNECT_E_NOCONNECTION for any other interface.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // The registry path of registry mode (kept while a provider is held).
    const std::wstring& RegistryPath() const { return m_registryPath; }
    bool HasProvider() const { return static_cast<bool>(m_provider); }

    // Calls OnChangeSettings on every listener (the provider sink's entry too).
    void FireChangeSettings();

private:
    void Unsubscribe();
    void Subscribe();
    HRESULT RegistryGet(BSTR name, VARIANT* val) const;
    HRESULT RegistrySet(BSTR name, const VARIANT& val) const;

    std::wstring m_registryPath;
    ComPtr<IDispatch> m_provider;
    std::wstring m_providerRoot;
    DWORD m_providerCookie = 0;
    ComPtr<IConnectionPoint> m_providerPoint;
    ComPtr<RegObjectProviderSink> m_providerSink;
    std::unique_ptr<ConnectionPointSet> m_points;
};

// Creates a RegObject and hands out its IRegObject: E_POINTER, E_OUTOFMEMORY or S_OK.
HRESULT CreateRegObject(IRegObject** out);

}  // namespace snapvue
