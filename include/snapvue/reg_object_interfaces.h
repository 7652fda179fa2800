// The settings object's published interfaces (IRegObject, _IRegObjectEvents) and the interface a
// host's settings provider offers to it (called late bound, by member name).
#pragma once

#include "platform/com/dispatch.h"

// Reads and writes the viewer's settings in the registry or in a host's settings provider.
struct IRegObject : IDispatch {
    // source: VT_EMPTY (back to the registry path held), VT_BSTR (a new registry path),
    // VT_DISPATCH (a settings provider, with root as its root); any other type E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE SetRegSource(VARIANT source, BSTR root) = 0;
    // val must be VT_BSTR or VT_I4 in registry mode (else E_FAIL).
    virtual HRESULT STDMETHODCALLTYPE SetValue(BSTR Name, VARIANT val, LONG bReadOnly) = 0;
    // E_POINTER for a null val; E_FAIL when the value cannot be read.
    virtual HRESULT STDMETHODCALLTYPE GetValueByName(BSTR Name, VARIANT* val) = 0;
    // Provider mode only; E_FAIL in registry mode.
    virtual HRESULT STDMETHODCALLTYPE GetValueInRoot(BSTR root, BSTR Name, VARIANT* val) = 0;
};
SNAPVUE_INTERFACE_ID(IRegObject, IDispatch,
                     {0x7C1B0210, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x30}})

inline constexpr DISPID DISPID_RegObject_SetRegSource = 1;
inline constexpr DISPID DISPID_RegObject_SetValue = 2;
inline constexpr DISPID DISPID_RegObject_GetValueByName = 3;
inline constexpr DISPID DISPID_RegObject_GetValueInRoot = 4;

inline constexpr snapvue::DispMemberInfo kRegObjectMembers[] = {
    snapvue::DispMember::Method<&IRegObject::SetRegSource>(
        L"SetRegSource", DISPID_RegObject_SetRegSource,
        {L"source", snapvue::DispArg::Optional(L"root")}),
    snapvue::DispMember::Method<&IRegObject::SetValue>(
        L"SetValue", DISPID_RegObject_SetValue,
        {L"Name", L"val", snapvue::DispArg::Optional(L"bReadOnly")}),
    snapvue::DispMember::Method<&IRegObject::GetValueByName>(
        L"GetValueByName", DISPID_RegObject_GetValueByName,
        {L"Name", snapvue::DispArg::Retval(L"val")}),
    snapvue::DispMember::Method<&IRegObject::GetValueInRoot>(
        L"GetValueInRoot", DISPID_RegObject_GetValueInRoot,
        {L"root", L"Name", snapvue::DispArg::Retval(L"val")}),
};
inline constexpr snapvue::DispInterfaceInfo kRegObjectInfo =
    snapvue::MakeDispInterface<IRegObject>(L"IRegObject", kRegObjectMembers);
SNAPVUE_DISPATCH_INFO(IRegObject, kRegObjectInfo)

// The settings object's event dispinterface: DISPID 1 OnChangeSettings().
struct _IRegObjectEvents : IDispatch {};
SNAPVUE_INTERFACE_ID(_IRegObjectEvents, IDispatch,
                     {0x7C1B0211, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x31}})
inline constexpr const IID& DIID__IRegObjectEvents = IID__IRegObjectEvents;
inline constexpr DISPID DISPID_OnChangeSettings = 1;

// What a host's settings provider offers. The settings object asks for this interface and then
// calls its members by name through IDispatch:
//   GetValue(root, name, [in, out] VARIANT* value, 0, 0)
//   SetValue(root, name, value, bReadOnly, 1, 0, 3, 0)
// The provider tells about changes through a connection point for ISettingsProviderEvents
// (any call on it counts as a change).
struct ISettingsProvider : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetValue(BSTR root, BSTR name, VARIANT* value, LONG reserved1,
                                               LONG reserved2) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(BSTR root, BSTR name, VARIANT value, LONG bReadOnly,
                                               LONG kind, LONG flags, LONG scope,
                                               LONG reserved) = 0;
};
SNAPVUE_INTERFACE_ID(ISettingsProvider, IDispatch,
                     {0x7C1B0212, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x32}})
inline constexpr const wchar_t* kSettingsProviderGetValue = L"GetValue";
inline constexpr const wchar_t* kSettingsProviderSetValue = L"SetValue";

struct ISettingsProviderEvents : IDispatch {};
SNAPVUE_INTERFACE_ID(ISettingsProviderEvents, IDispatch,
                     {0x7C1B0213, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x33}})
