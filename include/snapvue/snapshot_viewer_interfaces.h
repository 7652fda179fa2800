// The viewer control's published interfaces: ISnapshotViewer to ISnapshotViewer7 (dual, each
// deriving from the one before), the settings interface ISupplyProps, the container's
// ISSVUserEvents and the enumerations they carry. The metadata tables give the DISPIDs, names
// and help strings late-bound callers see.
#pragma once

#include "snapvue/reg_object_interfaces.h"
#include "snapvue/ssv_props.h"

// Classifies the element that a container callback reports. Each ISSVUserEvents click and
// mouse-over method receives one as its Type argument.
enum SSVObjTypes : LONG {
    SSVInfObj = 0,
    SSVUnknownObj = 1,
    SSVInfDefaultObj = 2,
};

// The kind of page event that NotifyHtmlEvent passes in. Callers send these values as plain
// integers, so each number here is part of the published interface and must keep its value.
enum SSVHtmlEventType : LONG {
    SSVHtmlEventsRightClick = 0,
    SSVHtmlEventsLeftClick = 1,
    SSVHtmlEventsDblClick = 2,
    SSVHtmlEventsUnload = 3,
    SSVHtmlEventsMouseOver = 4,
    SSVHtmlEventsResize = 5,
    SSVHtmlEventsScroll = 6,
    SSVHtmlEventsLoadComplete = 7,
    SSVHtmlEventsBeforeUnload = 8,
    SSVHtmlEventsMouseMove = 9,
};

// Automation carries the enumerations as 32-bit integers.
template <>
struct snapvue::detail::DispType<SSVProps> : snapvue::detail::DispTypeIs<VT_I4> {};
// SSVObjTypes and SSVHtmlEventType need the same VT_I4 mapping as SSVProps, because they appear as
// parameters of methods in the tables below.
template <>
struct snapvue::detail::DispType<SSVObjTypes> : snapvue::detail::DispTypeIs<VT_I4> {};
template <>
struct snapvue::detail::DispType<SSVHtmlEventType> : snapvue::detail::DispTypeIs<VT_I4> {};

// Implemented by the container: clicks on page elements and the end of each load.
struct ISSVUserEvents : IUnknown {
    // Type says what kind of element it is and Props carries its properties as a variant; bCancel
    // is an out-parameter that the container writes. OnLeftClick, OnDblClick and OnMouseOver take
    // the same three arguments.
    virtual HRESULT STDMETHODCALLTYPE OnRightClick(SSVObjTypes Type, VARIANT Props,
                                                   LONG* bCancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLeftClick(SSVObjTypes Type, VARIANT Props,
                                                  LONG* bCancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDblClick(SSVObjTypes Type, VARIANT Props,
                                                 LONG* bCancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnMouseOver(SSVObjTypes Type, VARIANT Props,
                                                  LONG* bCancel) = 0;
    // wsInfFile: the description file of the loaded snapshot; empty after Load.
    virtual HRESULT STDMETHODCALLTYPE OnLoadComplete(BSTR wsInfFile) = 0;
};
// ISSVUserEvents derives from IUnknown and gets no metadata table below, so it is called through
// its vtable. The viewer receives the pointer through ISnapshotViewer::Advise.
SNAPVUE_INTERFACE_ID(ISSVUserEvents, IUnknown,
                     {0x7C1B0228, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x48}})

struct ISnapshotViewer : IDispatch {
    // Both arguments are variants. After this method OnLoadComplete reports an empty
    // description-file name, whereas the snapshots LoadFromInf loads come with one.
    virtual HRESULT STDMETHODCALLTYPE Load(VARIANT FileName, VARIANT Properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFromInf(BSTR wsInfSectionName, BSTR wsInfFileName,
                                                  BSTR wsPath) = 0;
    // Takes the same three arguments as Flash in ISnapshotViewer3. Highlight, below, names the
    // object by its description-file section instead.
    virtual HRESULT STDMETHODCALLTYPE HighlightByArgs(LONG lSourceIndex, BSTR bstrFrameName,
                                                      LONG lFrameIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE Highlight(BSTR bstrInfSectionName) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(ISSVUserEvents* lpUserEvents) = 0;
    // Its help string gives SSVHtmlEvents as the caller, the class registered as
    // CLSID_SSVHtmlEvents, which passes page events in with one of the SSVHtmlEventType values.
    virtual HRESULT STDMETHODCALLTYPE NotifyHtmlEvent(SSVHtmlEventType HtmlEventType,
                                                      IDispatch* pDisp1, IDispatch* pDisp2) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    // The table registers this as a property put at DISPID 9 with no matching get, so late-bound
    // callers can assign EnableBackAndForward but find no getter for it.
    virtual HRESULT STDMETHODCALLTYPE put_EnableBackAndForward(LONG value) = 0;
    // The table lists value as a plain argument, not marked Retval, so a late-bound caller passes
    // a variable by reference and reads it after the call. The same holds for CanGoForward,
    // GetProp and GetPropSV.
    virtual HRESULT STDMETHODCALLTYPE CanGoBack(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanGoForward(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE InfReload() = 0;
    // SetProp and GetProp carry each numbered SSVProps value as a LONG. ISupplyProps offers the
    // same numbers with VARIANT values.
    virtual HRESULT STDMETHODCALLTYPE SetProp(SSVProps prop, LONG val) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProp(SSVProps prop, LONG* val) = 0;
    // ISnapshotViewer3 adds a second SetSettingsRegRoot, with a VARIANT root and a path, which
    // would hide this one in C++ without the using-declaration there. The table below casts the
    // pointer to pick this BSTR form as DISPID 15.
    virtual HRESULT STDMETHODCALLTYPE SetSettingsRegRoot(BSTR regRoot) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer, IDispatch,
                     {0x7C1B0220, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x40}})

struct ISnapshotViewer2 : ISnapshotViewer {
    // Names the frame by a window handle passed as a LONG, where HighlightByArgs uses a frame name
    // or index.
    virtual HRESULT STDMETHODCALLTYPE HighlightByArgs2(LONG lFrameHwnd, LONG lSourceIndex) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer2, ISnapshotViewer,
                     {0x7C1B0221, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x41}})

struct ISnapshotViewer3 : ISnapshotViewer2 {
    using ISnapshotViewer::SetSettingsRegRoot;
    // AddHighlight names the object the way Highlight does and adds a bUseSpecialColor flag.
    // AddHighlight2 takes the same frame handle and source index as HighlightByArgs2.
    virtual HRESULT STDMETHODCALLTYPE AddHighlight(BSTR bstrInfSection, LONG bUseSpecialColor) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetHighlight() = 0;
    virtual HRESULT STDMETHODCALLTYPE Flash(LONG lSourceIndex, BSTR bstrFrameName,
                                            LONG lFrameIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHighlight2(LONG lFrameHwnd, LONG lSourceIndex) = 0;
    // The VARIANT* vtFrameId comes first, before the coordinates. The table marks x and y
    // optional, so a late-bound caller may leave them out.
    virtual HRESULT STDMETHODCALLTYPE FrameFromPoint(VARIANT* vtFrameId, LONG x, LONG y) = 0;
    // ApplicationName is marked optional in the table, so late-bound callers may pass only the
    // frame identifier.
    virtual HRESULT STDMETHODCALLTYPE ShowSource(VARIANT vtFrameId, BSTR ApplicationName) = 0;
    // This adds a new vtable slot, DISPID 207, and does not override the old one. Callers through
    // ISnapshotViewer still reach the BSTR form at DISPID 15.
    virtual HRESULT STDMETHODCALLTYPE SetSettingsRegRoot(VARIANT regRoot, BSTR path) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer3, ISnapshotViewer2,
                     {0x7C1B0222, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x42}})

struct ISnapshotViewer4 : ISnapshotViewer3 {
    // All three arguments are variants, so the vtable signature fixes none of their types. Clear,
    // next, takes no arguments.
    virtual HRESULT STDMETHODCALLTYPE GenHighlight(VARIANT Obj, VARIANT Frame, VARIANT addInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer4, ISnapshotViewer3,
                     {0x7C1B0223, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x43}})

struct ISnapshotViewer5 : ISnapshotViewer4 {
    // The table marks the pointer Retval, so a late-bound caller receives the IRegObject as the
    // call's result.
    virtual HRESULT STDMETHODCALLTYPE GetRegObj(IRegObject** pIRegObject) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer5, ISnapshotViewer4,
                     {0x7C1B0224, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x44}})

// DISPID_AMBIENT_DLCONTROL: a hosted browser asking its site for the download-control ambient
// property reaches AmbientControl.
inline constexpr DISPID DISPID_SnapshotViewer_AmbientControl = -5512;

// The earlier versions each open a new hundred of DISPIDs. ISnapshotViewer6 and ISnapshotViewer7
// instead continue from 401 with 402 and 403, except AmbientControl, which takes the fixed ambient
// DISPID.
struct ISnapshotViewer6 : ISnapshotViewer5 {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Registered at DISPID -5512 instead of a number in the interface's own range, so a hosted
    // browser asking its site for that ambient property gets this getter. ssv_props.h lists the
    // download-control flags involved.
    virtual HRESULT STDMETHODCALLTYPE get_AmbientControl(VARIANT* pVal) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer6, ISnapshotViewer5,
                     {0x7C1B0225, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x45}})

struct ISnapshotViewer7 : ISnapshotViewer6 {
    virtual HRESULT STDMETHODCALLTYPE LoadFromXml(IDispatch* pDisp) = 0;
};
SNAPVUE_INTERFACE_ID(ISnapshotViewer7, ISnapshotViewer6,
                     {0x7C1B0226, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x46}})

// The viewer's properties as variants.
struct ISupplyProps : IDispatch {
    // Uses the same property numbers as SetProp and GetProp, but the value travels as a VARIANT,
    // so it need not be a LONG.
    virtual HRESULT STDMETHODCALLTYPE SetPropSV(SSVProps prop, VARIANT val) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropSV(SSVProps prop, VARIANT* val) = 0;
};
SNAPVUE_INTERFACE_ID(ISupplyProps, IDispatch,
                     {0x7C1B0227, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x47}})

namespace snapvue {

// DISPIDs 1 to 15 follow the vtable order. Later versions use 101, 201 to 207, 301 and 302, and
// 401 to 403, so no later member reuses a number from its bases. Only some entries carry a help
// string.
inline constexpr DispMemberInfo kSnapshotViewerMembers[] = {
    DispMember::Method<&ISnapshotViewer::Load>(
        L"Load", 1, {L"FileName", L"Properties"},
        L"Load specified screen snapshot (files with properties)."),
    DispMember::Method<&ISnapshotViewer::LoadFromInf>(
        L"LoadFromInf", 2, {L"wsInfSectionName", L"wsInfFileName", L"wsPath"},
        L"Load specified screen snapshot (from inf file)."),
    DispMember::Method<&ISnapshotViewer::HighlightByArgs>(
        L"HighlightByArgs", 3, {L"lSourceIndex", L"bstrFrameName", L"lFrameIndex"},
        L"Highlight html object by arguments."),
    DispMember::Method<&ISnapshotViewer::Highlight>(L"Highlight", 4, {L"bstrInfSectionName"},
                                                    L"Highlight html object by its inf name."),
    DispMember::Method<&ISnapshotViewer::Advise>(L"Advise", 5, {L"lpUserEvents"},
                                                 L"Advise SSV events."),
    DispMember::Method<&ISnapshotViewer::NotifyHtmlEvent>(
        L"NotifyHtmlEvent", 6, {L"HtmlEventType", L"pDisp1", L"pDisp2"},
        L"Called by SSVHtmlEvents to notify SSV about html events."),
    DispMember::Method<&ISnapshotViewer::GoBack>(L"GoBack", 7, {}, L"View Previous screen shot"),
    DispMember::Method<&ISnapshotViewer::GoForward>(L"GoForward", 8, {}, L"View Next screen shot"),
    DispMember::PropertyPut<&ISnapshotViewer::put_EnableBackAndForward>(L"EnableBackAndForward", 9),
    DispMember::Method<&ISnapshotViewer::CanGoBack>(L"CanGoBack", 10, {L"value"}),
    DispMember::Method<&ISnapshotViewer::CanGoForward>(L"CanGoForward", 11, {L"value"}),
    DispMember::Method<&ISnapshotViewer::InfReload>(L"InfReload", 12, {},
                                                    L"Reloads inf file of active snapshot."),
    DispMember::Method<&ISnapshotViewer::SetProp>(L"SetProp", 13, {L"prop", L"val"},
                                                  L"Set SSV properties"),
    DispMember::Method<&ISnapshotViewer::GetProp>(L"GetProp", 14, {L"prop", L"val"}),
    DispMember::Method<static_cast<HRESULT (ISnapshotViewer::*)(BSTR)>(
        &ISnapshotViewer::SetSettingsRegRoot)>(L"SetSettingsRegRoot", 15, {L"regRoot"}),
};
// The root of the chain: no base table is passed, matching ISnapshotViewer deriving straight from
// IDispatch.
inline constexpr DispInterfaceInfo kSnapshotViewerInfo =
    MakeDispInterface<ISnapshotViewer>(L"ISnapshotViewer", kSnapshotViewerMembers);

inline constexpr DispMemberInfo kSnapshotViewer2Members[] = {
    DispMember::Method<&ISnapshotViewer2::HighlightByArgs2>(L"HighlightByArgs2", 101,
                                                            {L"lFrameHwnd", L"lSourceIndex"}),
};
// Each later table names the previous one as its base, following the interface inheritance, so
// ISnapshotViewer7's table links back through all six earlier ones.
inline constexpr DispInterfaceInfo kSnapshotViewer2Info = MakeDispInterface<ISnapshotViewer2>(
    L"ISnapshotViewer2", kSnapshotViewer2Members, nullptr, &kSnapshotViewerInfo);

// FrameFromPoint and ShowSource mark their trailing arguments optional. SetSettingsRegRoot needs
// the cast, because taking the address of the overloaded name would otherwise be ambiguous.
inline constexpr DispMemberInfo kSnapshotViewer3Members[] = {
    DispMember::Method<&ISnapshotViewer3::AddHighlight>(L"AddHighlight", 201,
                                                        {L"bstrInfSection", L"bUseSpecialColor"}),
    DispMember::Method<&ISnapshotViewer3::ResetHighlight>(L"ResetHighlight", 202, {}),
    DispMember::Method<&ISnapshotViewer3::Flash>(
        L"Flash", 203, {L"lSourceIndex", L"bstrFrameName", L"lFrameIndex"}),
    DispMember::Method<&ISnapshotViewer3::AddHighlight2>(L"AddHighlight2", 204,
                                                         {L"lFrameHwnd", L"lSourceIndex"}),
    DispMember::Method<&ISnapshotViewer3::FrameFromPoint>(
        L"FrameFromPoint", 205, {L"vtFrameId", DispArg::Optional(L"x"), DispArg::Optional(L"y")}),
    DispMember::Method<&ISnapshotViewer3::ShowSource>(
        L"ShowSource", 206, {L"vtFrameId", DispArg::Optional(L"ApplicationName")}),
    DispMember::Method<static_cast<HRESULT (ISnapshotViewer3::*)(VARIANT, BSTR)>(
        &ISnapshotViewer3::SetSettingsRegRoot)>(L"SetSettingsRegRoot", 207, {L"regRoot", L"path"}),
};
inline constexpr DispInterfaceInfo kSnapshotViewer3Info = MakeDispInterface<ISnapshotViewer3>(
    L"ISnapshotViewer3", kSnapshotViewer3Members, nullptr, &kSnapshotViewer2Info);

inline constexpr DispMemberInfo kSnapshotViewer4Members[] = {
    DispMember::Method<&ISnapshotViewer4::GenHighlight>(L"GenHighlight", 301,
                                                        {L"Obj", L"Frame", L"addInfo"}),
    DispMember::Method<&ISnapshotViewer4::Clear>(L"Clear", 302, {}),
};
inline constexpr DispInterfaceInfo kSnapshotViewer4Info = MakeDispInterface<ISnapshotViewer4>(
    L"ISnapshotViewer4", kSnapshotViewer4Members, nullptr, &kSnapshotViewer3Info);

inline constexpr DispMemberInfo kSnapshotViewer5Members[] = {
    DispMember::Method<&ISnapshotViewer5::GetRegObj>(L"GetRegObj", 401,
                                                     {DispArg::Retval(L"pIRegObject")}),
};
inline constexpr DispInterfaceInfo kSnapshotViewer5Info = MakeDispInterface<ISnapshotViewer5>(
    L"ISnapshotViewer5", kSnapshotViewer5Members, nullptr, &kSnapshotViewer4Info);

inline constexpr DispMemberInfo kSnapshotViewer6Members[] = {
    DispMember::Method<&ISnapshotViewer6::Stop>(L"Stop", 402, {}),
    DispMember::PropertyGet<&ISnapshotViewer6::get_AmbientControl>(
        L"AmbientControl", DISPID_SnapshotViewer_AmbientControl, {DispArg::Retval(L"pVal")}),
};
inline constexpr DispInterfaceInfo kSnapshotViewer6Info = MakeDispInterface<ISnapshotViewer6>(
    L"ISnapshotViewer6", kSnapshotViewer6Members, nullptr, &kSnapshotViewer5Info);

inline constexpr DispMemberInfo kSnapshotViewer7Members[] = {
    DispMember::Method<&ISnapshotViewer7::LoadFromXml>(L"LoadFromXml", 403, {L"pDisp"}),
};
inline constexpr DispInterfaceInfo kSnapshotViewer7Info = MakeDispInterface<ISnapshotViewer7>(
    L"ISnapshotViewer7", kSnapshotViewer7Members, nullptr, &kSnapshotViewer6Info);

// DISPIDs 301 and 302 are also GenHighlight's and Clear's in ISnapshotViewer4. ISupplyProps gets
// its own table with no base, so the two sets are not chained together.
inline constexpr DispMemberInfo kSupplyPropsMembers[] = {
    DispMember::Method<&ISupplyProps::SetPropSV>(L"SetPropSV", 301, {L"prop", L"val"}),
    DispMember::Method<&ISupplyProps::GetPropSV>(L"GetPropSV", 302, {L"prop", L"val"}),
};
inline constexpr DispInterfaceInfo kSupplyPropsInfo =
    MakeDispInterface<ISupplyProps>(L"ISupplyProps", kSupplyPropsMembers);

}  // namespace snapvue

// Each interface that has a table is tied to it here. ISSVUserEvents has none, being a plain
// IUnknown interface.
SNAPVUE_DISPATCH_INFO(ISnapshotViewer, snapvue::kSnapshotViewerInfo)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer2, snapvue::kSnapshotViewer2Info)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer3, snapvue::kSnapshotViewer3Info)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer4, snapvue::kSnapshotViewer4Info)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer5, snapvue::kSnapshotViewer5Info)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer6, snapvue::kSnapshotViewer6Info)
SNAPVUE_DISPATCH_INFO(ISnapshotViewer7, snapvue::kSnapshotViewer7Info)
SNAPVUE_DISPATCH_INFO(ISupplyProps, snapvue::kSupplyPropsInfo)
