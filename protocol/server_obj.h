// IServerObj: how an object made by the module is told who its client is (the viewer hands
// itself to the security manager it creates).
#pragma once

#include "platform/com/dispatch.h"

struct IServerObj : IDispatch {
    // Keeps what the client answers for the interface the object needs; null releases it.
    virtual HRESULT STDMETHODCALLTYPE SetClient(IUnknown* pClient) = 0;
};
SNAPVUE_INTERFACE_ID(IServerObj, IDispatch,
                     {0x7C1B0231, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x51}})

namespace snapvue {

inline constexpr DispMemberInfo kServerObjMembers[] = {
    DispMember::Method<&IServerObj::SetClient>(L"SetClient", 1, {L"pClient"}),
};
inline constexpr DispInterfaceInfo kServerObjInfo =
    MakeDispInterface<IServerObj>(L"IServerObj", kServerObjMembers);

}  // namespace snapvue

SNAPVUE_DISPATCH_INFO(IServerObj, snapvue::kServerObjInfo)
