// The authentication control's published interfaces: IAuthenticationInfo (load and store the
// user name and password through the host's options object), IAuthenticationInfo2 (read-only
// state) and the event dispinterface _IAuthenticationInfoEvents.
#pragma once

#include "platform/com/dispatch_member.h"

struct IAuthenticationInfo : IDispatch {
    // Fills the two edits from the options object ("SnapShot", "UserName" / "Password").
    virtual HRESULT STDMETHODCALLTYPE GetText() = 0;
    // The two edits' texts (caller frees them), also written to the options object.
    virtual HRESULT STDMETHODCALLTYPE SetText(BSTR* bstrUsername, BSTR* bstrPasswd) = 0;
};
SNAPVUE_INTERFACE_ID(IAuthenticationInfo, IDispatch,
                     {0x7C1B0232, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x52}})

struct IAuthenticationInfo2 : IAuthenticationInfo {
    // Only -1 (VARIANT_TRUE) makes the fields read-only.
    virtual HRESULT STDMETHODCALLTYPE ChangeReadOnly(BOOL bReadOnly) = 0;
};
SNAPVUE_INTERFACE_ID(IAuthenticationInfo2, IAuthenticationInfo,
                     {0x7C1B0233, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x53}})

// DISPID 1 OnAuthenticationInfoChanged(): the user edited either field.
struct _IAuthenticationInfoEvents : IDispatch {};
SNAPVUE_INTERFACE_ID(_IAuthenticationInfoEvents, IDispatch,
                     {0x7C1B0234, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x54}})
inline constexpr const IID& DIID__IAuthenticationInfoEvents = IID__IAuthenticationInfoEvents;
inline constexpr DISPID DISPID_OnAuthenticationInfoChanged = 1;

namespace snapvue {

inline constexpr DispMemberInfo kAuthenticationInfoMembers[] = {
    DispMember::Method<&IAuthenticationInfo::GetText>(L"GetText", 1, {}),
    DispMember::Method<&IAuthenticationInfo::SetText>(L"SetText", 2,
                                                      {L"bstrUsername", L"bstrPasswd"}),
};
inline constexpr DispInterfaceInfo kAuthenticationInfoInfo =
    MakeDispInterface<IAuthenticationInfo>(L"IAuthenticationInfo", kAuthenticationInfoMembers);

inline constexpr DispMemberInfo kAuthenticationInfo2Members[] = {
    DispMember::Method<&IAuthenticationInfo2::ChangeReadOnly>(L"ChangeReadOnly", 3, {L"bReadOnly"}),
};
inline constexpr DispInterfaceInfo kAuthenticationInfo2Info =
    MakeDispInterface<IAuthenticationInfo2>(L"IAuthenticationInfo2", kAuthenticationInfo2Members,
                                            nullptr, &kAuthenticationInfoInfo);

}  // namespace snapvue

SNAPVUE_DISPATCH_INFO(IAuthenticationInfo, snapvue::kAuthenticationInfoInfo)
SNAPVUE_DISPATCH_INFO(IAuthenticationInfo2, snapvue::kAuthenticationInfo2Info)
