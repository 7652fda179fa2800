// What the document pass needs from the viewer that owns it: the hosted browser, the settings
// and the loaded snapshot, and the loading-status transitions. The viewer implements it; the
// document code never reaches the viewer any other way. Everything is called on the viewer's
// thread, inside browser events.
#pragma once

#include <string>

#include "platform/browser/exdisp.h"
#include "platform/mshtml/mshtml.h"
#include "snapshot/snapshot_load_state.h"

struct IPathUtility;

namespace snapvue {

class DocumentHost {
public:
    // The hosted (top) browser; null when there is none.
    virtual ComPtr<IWebBrowser2> TopBrowser() = 0;
    // The download-control flags the viewer reports to the browser.
    virtual DWORD DownloadControlFlags() = 0;
    // The setting "IgnoreDIVByID".
    virtual std::wstring IgnoreDivById() = 0;
    // The setting "ReplaceAttemptsTollerance".
    virtual LONG ReplaceAttemptsTolerance() = 0;
    // The setting "FrameUninitializedThreshold".
    virtual LONG FrameUninitializedThreshold() = 0;
    // The loaded snapshot (maps, frame mode, key).
    virtual const SnapshotLoadState& SnapshotState() = 0;
    virtual bool IsSingleDocumentLoad() = 0;
    // Sets the flag; false when it was set already.
    virtual bool BeginSingleDocumentLoad() = 0;
    // The key of the latest navigation of the hosted browser.
    virtual const std::wstring& ShownSnapshotKey() = 0;
    virtual bool PageRefreshes() = 0;
    virtual void SetPageRefreshes(bool refreshes) = 0;
    // The path utility component; null when the viewer has none.
    virtual IPathUtility* PathUtility() = 0;
    // LOADSTATUS_ONLOADING through the viewer's ILoadingStatus.
    virtual void ReportLoading() = 0;
    // LOADSTATUS_LOADINGCOMPLETE through ILoadingStatus, then the load-finished step.
    virtual void ReportLoadComplete() = 0;
    // Hands url to the hosted browser as a load of the viewer.
    virtual HRESULT NavigateBrowser(const std::wstring& url) = 0;
    // The document-complete pass for a document whose completion event will not come.
    virtual HRESULT RunDocumentComplete(IDispatch* browser, const std::wstring& url) = 0;
    // The sink connected to documents created from URLs (HTMLDocumentEvents); may be null.
    virtual IUnknown* DocumentEventSink() = 0;

protected:
    ~DocumentHost() = default;
};

}  // namespace snapvue
