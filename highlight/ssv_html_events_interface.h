// ISSVHtmlEvents: the viewer's HTML event sink as the viewer drives it. One sink watches one
// document (the document events, its window's events and the document's UI handler) and turns
// what the user does there into ISnapshotViewer::NotifyHtmlEvent calls.
#pragma once

#include "platform/com/dispatch.h"
#include "snapvue/snapshot_viewer_interfaces.h"

struct ISSVHtmlEvents : IDispatch {
    // Subscribes to the document pDispBrowser shows and becomes its UI handler.
    virtual HRESULT STDMETHODCALLTYPE Init(ISnapshotViewer* pDisp, IDispatch* pDispBrowser) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindow(IUnknown** ppUnknownHTMLWindow2) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** ppUnknownHTMLDocument2) = 0;
    virtual HRESULT STDMETHODCALLTYPE ForceUnload() = 0;
    // Not described to late-bound callers.
    virtual HRESULT STDMETHODCALLTYPE GetBrowser(IUnknown** ppUnknownBrowser) = 0;
};
SNAPVUE_INTERFACE_ID(ISSVHtmlEvents, IDispatch,
                     {0x7C1B0230, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x50}})

namespace snapvue {

inline constexpr DispMemberInfo kSSVHtmlEventsMembers[] = {
    DispMember::Method<&ISSVHtmlEvents::Init>(
        L"Init", 1, {L"pDisp", L"pDispBrowser"},
        L"Initialize instance and does advise for html events."),
    DispMember::Method<&ISSVHtmlEvents::GetWindow>(L"GetWindow", 2, {L"ppUnknownHTMLWindow2"},
                                                   L"Returns unknown instance html window."),
    DispMember::Method<&ISSVHtmlEvents::GetDocument>(L"GetDocument", 3, {L"ppUnknownHTMLDocument2"},
                                                     L"Returns unknown instance html document."),
    DispMember::Method<&ISSVHtmlEvents::ForceUnload>(L"ForceUnload", 4, {},
                                                     L"Force Unload for unloaded SSVHtmlEvents"),
};
inline constexpr DispInterfaceInfo kSSVHtmlEventsInfo =
    MakeDispInterface<ISSVHtmlEvents>(L"ISSVHtmlEvents", kSSVHtmlEventsMembers);

}  // namespace snapvue

SNAPVUE_DISPATCH_INFO(ISSVHtmlEvents, snapvue::kSSVHtmlEventsInfo)
