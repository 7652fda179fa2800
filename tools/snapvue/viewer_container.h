// The command-line container of the viewer control: creates the control by ProgID, sites it in
// a window of its own, serves it the --setting values, listens to its events, starts a load and
// pumps the thread's messages until the control reports OnLoadComplete, printing the loading
// status as it changes. Everything runs on the calling thread, which must be in a
// single-threaded apartment and must outlive the container.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/browser/exdisp.h"
#include "snapvue/loading_status.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "tools/snapvue/container_window.h"
#include "tools/snapvue/output_writer.h"
#include "tools/snapvue/user_events_sink.h"

namespace snapvue::tool {

inline constexpr const wchar_t* kViewerProgId = L"Tervane.SnapshotViewer";
// How often the loading status is asked for while a load runs.
inline constexpr DWORD kStatusPollMs = 200;

class ViewerContainer {
public:
    // writer receives status lines and the viewer's events; it must outlive the container.
    explicit ViewerContainer(OutputWriter* writer);
    // Teardown.
    ~ViewerContainer();
    ViewerContainer(const ViewerContainer&) = delete;
    ViewerContainer& operator=(const ViewerContainer&) = delete;

    // CLSIDFromProgID and CoCreateInstance (in-process). CO_E_CLASSSTRING or REGDB_E_CLASSNOTREG
    // when the class is not registered; E_UNEXPECTED when a viewer exists already; the
    // activation's failure otherwise.
    HRESULT Create(const wchar_t* progId = kViewerProgId);
    // Creates the container's window and site, SetClientSite (the viewer initialises then) and
    // DoVerb(OLEIVERB_INPLACEACTIVATE) over the whole client area. E_UNEXPECTED without a viewer
    // or when already sited; E_NOINTERFACE without IOleObject; E_FAIL when the window cannot be
    // made; the viewer's failure otherwise.
    HRESULT Site(int width = 1024, int height = 768);
    // Hands a settings provider holding these settings to the viewer
    // (ISnapshotViewer3::SetSettingsRegRoot(provider, "")). Nothing is called for an empty list.
    // E_UNEXPECTED without a viewer; E_NOINTERFACE without ISnapshotViewer3.
    HRESULT ApplySettings(const std::vector<std::pair<std::wstring, std::wstring>>& settings);
    // Advises the container's event sink. E_UNEXPECTED without a viewer or when advised already;
    // E_NOINTERFACE without ISnapshotViewer.
    HRESULT Advise();
    // The two load calls; their result is the viewer's (E_UNEXPECTED without a viewer).
    HRESULT LoadFromInf(const std::wstring& section, const std::wstring& infFile,
                        const std::wstring& path);
    // Load(file, rows) with one row ("url", url) in a rows x 2 array of variants.
    HRESULT LoadFile(const std::wstring& file, const std::wstring& url);
    // LoadFromXml with the XML document object.
    HRESULT LoadFromXml(IDispatch* document);
    // Pumps messages until OnLoadComplete (S_OK) or the time-out
    // (HRESULT_FROM_WIN32(ERROR_TIMEOUT)), asking the loading status every kStatusPollMs and
    // writing it when it changes (once more after OnLoadComplete). E_ABORT when WM_QUIT arrives
    // (it is posted again); E_UNEXPECTED when not advised.
    HRESULT WaitForLoad(DWORD timeoutMs);
    // The documents the viewer's browser shows (see document_dump.h). E_UNEXPECTED without a
    // viewer.
    HRESULT CollectDocuments(std::vector<DumpedDocument>* out);
    // The rectangles of every shown document (layout_dump.h), top first, frames depth first.
    // E_UNEXPECTED without a viewer; otherwise as CollectDocuments.
    HRESULT CollectLayouts(std::vector<DumpedLayoutDocument>* out);
    // Pumps messages until the shown documents have every picture and style sheet their
    // layout asks for (browser_painter.h) or the time-out passes
    // (HRESULT_FROM_WIN32(ERROR_TIMEOUT)); S_OK at once when nothing is outstanding. E_ABORT
    // when WM_QUIT arrives; E_UNEXPECTED without a viewer.
    HRESULT WaitForPictures(DWORD timeoutMs);
    // Writes a PNG of the window's client area as it shows the viewer's browser
    // (browser_painter.h). E_UNEXPECTED without a viewer or window; the painter's failure.
    HRESULT Screenshot(const std::wstring& file);
    // SetClientSite(null), Close, releases the viewer, the sink and the provider and destroys the
    // window. Safe to call more than once.
    void Teardown();

    IUnknown* Viewer() const { return m_viewer.Get(); }
    // The container's window (null before Site).
    HWND WindowHandle() const { return m_window.Handle(); }

private:
    void PollStatus();
    // The viewer's interface I, or null.
    template <class I>
    ComPtr<I> ViewerAs() const;

    OutputWriter* m_writer;
    ComPtr<IUnknown> m_viewer;
    ComPtr<IOleObject> m_oleObject;
    ComPtr<ILoadingStatus> m_status;
    ComPtr<IOleClientSite> m_site;
    ComPtr<UserEventsSink> m_sink;
    ComPtr<IDispatch> m_provider;
    ContainerWindow m_window;
    HANDLE m_loadComplete = nullptr;
    bool m_sited = false;
    LONG m_lastStatus = -1;
};

}  // namespace snapvue::tool
