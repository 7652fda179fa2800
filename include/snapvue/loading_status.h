// The viewer's published loading status: LOADSTATUS and the dual ILoadingStatus interface that
// the viewer implements and containers query.
#pragma once

#include "platform/com/dispatch.h"

// Late-bound callers see these three states as plain integers through the VT_I4 mapping below.
// GetLoadingStatus hands one back, and SetLoadingStatus takes one.
enum LOADSTATUS : LONG {
    LOADSTATUS_ONLOADING = 0,
    LOADSTATUS_NORESPOND = 1,
    LOADSTATUS_LOADINGCOMPLETE = 2,
};

// Automation carries the enumeration as a 32-bit integer.
template <>
struct snapvue::detail::DispType<LOADSTATUS> : snapvue::detail::DispTypeIs<VT_I4> {};

struct ILoadingStatus : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS* newStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS newStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG* BrowserState) = 0;
    // The argument keeps the name BrowserState here and in the table. Its help string describes
    // the result as the hosted browser's window handle, returned in a LONG.
    virtual HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG* BrowserState) = 0;
};
SNAPVUE_INTERFACE_ID(ILoadingStatus, IDispatch,
                     {0x5E6F1A20, 0x7C31, 0x4B8E, {0x9D, 0x42, 0x3A, 0x10, 0xC6, 0x58, 0x21, 0x07}})

namespace snapvue {

// DISPIDs 1 to 4 follow the vtable order. The three getters mark their out-argument Retval, the
// automation convention by which a late-bound caller receives it as the call's result.
inline constexpr DispMemberInfo kLoadingStatusMembers[] = {
    DispMember::Method<&ILoadingStatus::GetLoadingStatus>(
        L"GetLoadingStatus", 1, {DispArg::Retval(L"newStatus")}, L"The loading status"),
    DispMember::Method<&ILoadingStatus::SetLoadingStatus>(L"SetLoadingStatus", 2, {L"newStatus"},
                                                          L"Sets the loading status"),
    DispMember::Method<&ILoadingStatus::GetBrowserBusyState>(
        L"GetBrowserBusyState", 3, {DispArg::Retval(L"BrowserState")},
        L"1 while the page or one of its frames is still loading"),
    DispMember::Method<&ILoadingStatus::GetBrowserHWND>(L"GetBrowserHWND", 4,
                                                        {DispArg::Retval(L"BrowserState")},
                                                        L"The hosted browser's window handle"),
};
// No base table is passed, because ILoadingStatus derives straight from IDispatch; the viewer's
// numbered interfaces instead chain their tables.
inline constexpr DispInterfaceInfo kLoadingStatusInfo = MakeDispInterface<ILoadingStatus>(
    L"ILoadingStatus", kLoadingStatusMembers, L"Loading status of the viewer");

}  // namespace snapvue

// Ties ILoadingStatus to kLoadingStatusInfo, so the names, DISPIDs and help strings above are the
// ones that go with this interface.
SNAPVUE_DISPATCH_INFO(ILoadingStatus, snapvue::kLoadingStatusInfo)
