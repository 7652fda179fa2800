// The container's settings provider: the values given with --setting, served to the viewer's
// settings object, which calls GetValue and SetValue late bound by name and listens for changes
// through a connection point for ISettingsProviderEvents.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/com/connection_point.h"
#include "platform/com/variant.h"
#include "snapvue/reg_object_interfaces.h"

// The provider's members for late-bound callers.
inline constexpr snapvue::DispMemberInfo kContainerSettingsProviderMembers[] = {
    snapvue::DispMember::Method<&ISettingsProvider::GetValue>(
        L"GetValue", 1, {L"root", L"name", L"value", L"reserved1", L"reserved2"}),
    snapvue::DispMember::Method<&ISettingsProvider::SetValue>(
        L"SetValue", 2,
        {L"root", L"name", L"value", L"bReadOnly", L"kind", L"flags", L"scope", L"reserved"}),
};
inline constexpr snapvue::DispInterfaceInfo kContainerSettingsProviderInfo =
    snapvue::MakeDispInterface<ISettingsProvider>(L"ISettingsProvider",
                                                  kContainerSettingsProviderMembers);
SNAPVUE_DISPATCH_INFO(ISettingsProvider, kContainerSettingsProviderInfo)

namespace snapvue::tool {

// A setting given as text: an optional '-' followed by decimal digits that fit 32 bits is a
// number (VT_I4), anything else (also the empty text) a string (VT_BSTR).
Variant TypedSettingValue(std::wstring_view text);

// Names compare without regard to case; the root is not part of a setting's identity (the
// container serves one set of settings).
class SettingsProvider final
    : public DispatchImpl<ISettingsProvider,
                          ComBase<ISettingsProvider, IConnectionPointContainer>> {
public:
    // Throws std::bad_alloc.
    SettingsProvider();

    // Stores name=text, typed by TypedSettingValue; a later value for the same name replaces
    // it. No change notification (the viewer has not been given the provider yet). Throws
    // std::bad_alloc.
    void Define(std::wstring_view name, std::wstring_view text);

    // *value receives a copy of the stored value (cleared first). E_POINTER for a null value,
    // E_INVALIDARG for a null name, E_FAIL for a name that has no value (*value VT_EMPTY).
    HRESULT STDMETHODCALLTYPE GetValue(BSTR root, BSTR name, VARIANT* value, LONG reserved1,
                                       LONG reserved2) override;
    // Stores a copy of value under name and tells the listeners. E_INVALIDARG for a null or
    // empty name (nothing stored); the copy's failure code.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR root, BSTR name, VARIANT value, LONG bReadOnly,
                                       LONG kind, LONG flags, LONG scope, LONG reserved) override;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

private:
    struct NoCaseLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::map<std::wstring, Variant, NoCaseLess> m_values;
    ConnectionPointSet m_points;
};

}  // namespace snapvue::tool
