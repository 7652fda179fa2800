// The host's options, as the container provides them: the object the authentication control
// asks its container for ("TestOptions"), kept in the registry store under
// HKEY_CURRENT_USER\Software\Tervane Works\Orbel\TestOptions\<section>. Strings are REG_SZ,
// numbers REG_DWORD. Also the installation value that names the viewer's settings root, which
// the container writes when the store lacks it, as an installation would.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "snapvue/reg_object_interfaces.h"

namespace snapvue::tool {

inline constexpr const wchar_t* kOptionsKey = L"Software\\Tervane Works\\Orbel\\TestOptions";
inline constexpr const wchar_t* kOrbelApplicationKeyPath =
    L"SOFTWARE\\Tervane Works\\Orbel Application";
inline constexpr const wchar_t* kDefaultRootName = L"DefaultOrbelRegistryRoot";
inline constexpr const wchar_t* kDefaultRoot = L"Software\\Tervane Works\\Orbel";

// Writes DefaultOrbelRegistryRoot = kDefaultRoot under HKEY_LOCAL_MACHINE when it is missing.
// false when the store cannot be written.
bool EnsureSettingsRoot();

class OptionsStore final : public ComBase<ISettingsProvider> {
public:
    // GetValue: E_POINTER, E_INVALIDARG for null names, E_FAIL when nothing is stored.
    HRESULT STDMETHODCALLTYPE GetValue(BSTR root, BSTR name, VARIANT* value, LONG reserved1,
                                       LONG reserved2) override;
    // VT_BSTR or VT_I4; E_INVALIDARG for other types or null names; E_FAIL when the store
    // refuses.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR root, BSTR name, VARIANT value, LONG bReadOnly,
                                       LONG kind, LONG flags, LONG scope, LONG reserved) override;

    // Not used late bound here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;
};

}  // namespace snapvue::tool
