// SnapshotViewer: the control a test tool embeds to show recorded snapshots. It hosts a
// WebBrowser control (created with the viewer), loads snapshots from description files
// (LoadFromInf, with a back/forward history) or from file lists (Load), lets through only the
// navigations that belong to the snapshot, decides when a load is complete (with a watchdog
// thread for browsers that stay busy) and tells the container through ISSVUserEvents.
//
// Lifecycle: constructed (settings object created and read, browser created) -> sited
// (IOleObject::SetClientSite with a site: components, hidden window and watchdog start; the
// browser gets the viewer as its site, so its ambient questions reach AmbientControl) ->
// unsited (SetClientSite(null): everything started at siting stops) -> destroyed (the published
// snapshot is removed). Apartment-threaded: every call comes from the creating thread, which
// must pump messages for loads to progress.
//
// Every completed document goes through the document pass (document/rewriting_pass.h), which
// decides when the whole page has loaded.
//
// Highlighting (viewer_highlighting.cpp): a HighlightPainter and an ElementLocator are made when
// the viewer is sited; the marks are reset before every navigation. ShowSource
// (show_source.cpp) opens a copy of a frame's saved file in a program.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "components/file_components.h"
#include "document/document_host.h"
#include "document/frame_tree.h"
#include "document/placeholders.h"
#include "document/rewriting_pass.h"
#include "document/xml_metadata.h"
#include "highlight/element_locator.h"
#include "highlight/highlight_painter.h"
#include "platform/browser/exdisp.h"
#include "platform/com/dual_interface.h"
#include "platform/urlmon/urlmon.h"
#include "platform/user/property_page.h"
#include "platform/win/critical_section.h"
#include "protocol/engine_hooks.h"
#include "protocol/namespace_registration.h"
#include "snapshot/snapshot_load_state.h"
#include "snapshot/snapshot_registry.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "viewer/auth_credentials.h"
#include "viewer/browser_events_sink.h"
#include "viewer/description_reader.h"
#include "viewer/file_list_loader.h"
#include "viewer/hidden_window.h"
#include "viewer/html_event_sinks.h"
#include "viewer/loading_status_holder.h"
#include "viewer/settings.h"
#include "viewer/settings_events_sink.h"
#include "viewer/user_event_firer.h"
#include "viewer/viewer_history.h"
#include "viewer/watchdog.h"

namespace snapvue {

// Length of the buffer the current URL is decoded into.
inline constexpr DWORD kCurrentUrlCapacity = 8192;

class SnapshotViewer final
    : public ComBase<DualInterface<ISnapshotViewer7>, DualInterface<ILoadingStatus>,
                     DualInterface<ISupplyProps>, IOleObject, IOleClientSite, IServiceProvider,
                     ISpecifyPropertyPages, ISSVUserEventFirer>,
      private SnapshotLoaderHost,
      private FileListLoaderHost,
      private LoadingStatusHost,
      private SettingsChangeListener,
      private DocumentHost,
      private LocatorHost,
      private AuthenticateHost,
      public BrowserEventsListener {
public:
    // Uses the process's snapshot registry.
    SnapshotViewer();
    // Publishes into registry (which must outlive the viewer); for tests.
    explicit SnapshotViewer(SnapshotRegistry& registry);
    ~SnapshotViewer() override;

    // ---- ISnapshotViewer ---------------------------------------------------------------------
    // FileName VT_BSTR with a 2-D (name, value) property array, or a 1-D array of files with a
    // 3-D property array; E_INVALIDARG for anything else. Records no history.
    HRESULT STDMETHODCALLTYPE Load(VARIANT FileName, VARIANT Properties) override;
    // Reads the section of the description file (joined to wsPath) and navigates to its first
    // page; exactly S_OK adds the three arguments to the history (when enabled).
    HRESULT STDMETHODCALLTYPE LoadFromInf(BSTR wsInfSectionName, BSTR wsInfFileName,
                                          BSTR wsPath) override;
    HRESULT STDMETHODCALLTYPE HighlightByArgs(LONG lSourceIndex, BSTR bstrFrameName,
                                              LONG lFrameIndex) override;
    HRESULT STDMETHODCALLTYPE Highlight(BSTR bstrInfSectionName) override;
    // Stores the container's callback: S_FALSE when it is the object already stored (same
    // identity), else S_OK (null clears it).
    HRESULT STDMETHODCALLTYPE Advise(ISSVUserEvents* lpUserEvents) override;
    // (viewer_user_events.cpp) pDisp1 is the event's window, pDisp2 its document.
    // SSVHtmlEventsUnload: the window's sink leaves the list (S_OK), E_FAIL when it has none.
    // Before-unload and mouse-move: S_OK, nothing to do. Resize and scroll: the marks are drawn
    // again; S_OK. Load complete: OnLoadComplete with the current description path. Clicks and
    // mouse-over: the event's source element is described in a property bag (frame name and
    // index inside a frameset, browser window, source index, screen position) and raised
    // through FireUserEvent; a click on a mark raises nothing. Without a callback: S_OK and
    // nothing else. E_FAIL when the source cannot be described; E_INVALIDARG for other types.
    HRESULT STDMETHODCALLTYPE NotifyHtmlEvent(SSVHtmlEventType HtmlEventType, IDispatch* pDisp1,
                                              IDispatch* pDisp2) override;
    // History steps; S_OK in every case (a failing reload leaves the index moved).
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE put_EnableBackAndForward(LONG value) override;
    // 1 when enabled and a record before (after) the current one exists, else 0. E_POINTER.
    HRESULT STDMETHODCALLTYPE CanGoBack(LONG* value) override;
    HRESULT STDMETHODCALLTYPE CanGoForward(LONG* value) override;
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE InfReload() override;
    HRESULT STDMETHODCALLTYPE SetProp(SSVProps prop, LONG val) override;
    HRESULT STDMETHODCALLTYPE GetProp(SSVProps prop, LONG* val) override;
    HRESULT STDMETHODCALLTYPE SetSettingsRegRoot(BSTR regRoot) override;
    // ---- ISnapshotViewer2..7 -----------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE HighlightByArgs2(LONG lFrameHwnd, LONG lSourceIndex) override;
    HRESULT STDMETHODCALLTYPE AddHighlight(BSTR bstrInfSection, LONG bUseSpecialColor) override;
    HRESULT STDMETHODCALLTYPE ResetHighlight() override;
    HRESULT STDMETHODCALLTYPE Flash(LONG lSourceIndex, BSTR bstrFrameName,
                                    LONG lFrameIndex) override;
    HRESULT STDMETHODCALLTYPE AddHighlight2(LONG lFrameHwnd, LONG lSourceIndex) override;
    HRESULT STDMETHODCALLTYPE FrameFromPoint(VARIANT* vtFrameId, LONG x, LONG y) override;
    HRESULT STDMETHODCALLTYPE ShowSource(VARIANT vtFrameId, BSTR ApplicationName) override;
    HRESULT STDMETHODCALLTYPE SetSettingsRegRoot(VARIANT regRoot, BSTR path) override;
    HRESULT STDMETHODCALLTYPE GenHighlight(VARIANT Obj, VARIANT Frame, VARIANT addInfo) override;
    // Shows the module's blank page (once until that page has loaded); S_OK when it is already
    // on its way, else the navigation's result.
    HRESULT STDMETHODCALLTYPE Clear() override;
    // The settings object with a reference added (null when there is none); S_OK. E_POINTER.
    HRESULT STDMETHODCALLTYPE GetRegObj(IRegObject** pIRegObject) override;
    // E_NOTIMPL without a browser, E_FAIL when it offers no IWebBrowser2, else its Stop.
    HRESULT STDMETHODCALLTYPE Stop() override;
    // The download-control flags without the no-Java bit, with the no-frame-download bit while
    // the loaded snapshot does not allow frame downloads; VT_I4. E_POINTER for null.
    HRESULT STDMETHODCALLTYPE get_AmbientControl(VARIANT* pVal) override;
    // Loads the snapshot an XML document object (answering IXmlNode) describes and navigates to
    // its main page (XmlMetadataReader::Load gives the codes; E_UNEXPECTED before siting).
    // Records no history.
    HRESULT STDMETHODCALLTYPE LoadFromXml(IDispatch* pDisp) override;

    // ---- ILoadingStatus ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS* newStatus) override;
    // LOADSTATUS_LOADINGCOMPLETE also completes the load (once per navigation).
    HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS newStatus) override;
    // 1 while the hosted page or one of its frames is still loading. E_POINTER; E_FAIL
    // without a browser.
    HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG* BrowserState) override;
    HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG* BrowserState) override;

    // ---- ISupplyProps ------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetPropSV(SSVProps prop, VARIANT val) override;
    HRESULT STDMETHODCALLTYPE GetPropSV(SSVProps prop, VARIANT* val) override;

    // ---- IOleObject --------------------------------------------------------------------------
    // A site: initialisation (E_UNEXPECTED when the file components cannot be created; nothing
    // is kept then), then the browser is sited with the viewer and, once it accepted, the engine
    // hooks are installed for this viewer (the first in the process only). Null: the engine hooks
    // are removed, the browser is unsited, then teardown.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    // The others go to the browser's IOleObject: E_NOTIMPL without a browser, E_FAIL when it
    // offers no IOleObject.
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp,
                                           LPCOLESTR szContainerObj) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                     LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;

    // ---- IOleClientSite (the hosted browser's site) ------------------------------------------
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }

    // ---- IServiceProvider --------------------------------------------------------------------
    // SID_SWebBrowserApp: the hosted browser. SID_SInternetSecurityManager asked for
    // IID_IInternetSecurityManager: the viewer's SecurityManager, created by its class on the
    // first request and told the viewer is its client (released at teardown). IID_IAuthenticate:
    // the viewer's credentials (auth_credentials.h). Other services: E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID guidService, REFIID riid,
                                           void** ppvObject) override;

    // ---- ISpecifyPropertyPages: the viewer's options page, SSVPropPage ------------------------
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;

    // ---- ISSVUserEventFirer (viewer_user_events.cpp) -----------------------------------------
    HRESULT STDMETHODCALLTYPE FireUserEvent(LONG eventType, SSVObjTypes objectType,
                                            VARIANT* bag) override;

    // ---- Viewer-internal operations ----------------------------------------------------------
    // Hands url to the browser and starts watching the load. E_FAIL without a browser offering
    // IWebBrowser2; otherwise the browser's Navigate result.
    HRESULT Navigate(const std::wstring& url) override;
    // The load-complete transition; true tells the container (once per navigation).
    void SetLoadComplete(bool complete) override;

    // The hosted browser's events (through the viewer's sink). BeforeNavigate2 cancels what does
    // not belong to the snapshot and counts the documents it lets through; NewWindow2 always
    // cancels; NavigateComplete2 gives E_POINTER for null arguments and E_INVALIDARG for a URL
    // that is not a string, else installs the error handler and reloads Java pages once;
    // DocumentComplete runs the document pass, which completes the load when nothing is pending.
    void BeforeNavigate2(IDispatch* browser, const VARIANT& url, VARIANT_BOOL* cancel) override;
    void NewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) override;
    HRESULT NavigateComplete2(IDispatch* browser, const VARIANT* url) override;
    void DocumentComplete(IDispatch* browser, const VARIANT& url) override;

    // Inspection for tests and the container.
    bool LoadComplete();
    bool Navigating() const { return m_navigating != 0; }
    LONG PendingDocumentLoads() const { return m_frameTree.PendingDocumentLoads(); }
    LONG PendingNavigations() const { return m_frameTree.PendingNavigations(); }
    FrameTree& Frames() { return m_frameTree; }
    RewritingPass& Pass() { return m_pass; }
    const std::wstring& CurrentUrl() const { return m_currentUrl; }
    const std::wstring& CurrentSnapshotKey() const { return m_currentSnapshotKey; }
    const SnapshotLoadState& LoadState() const { return m_load; }
    const ViewerHistory& History() const { return m_history; }
    bool NamespaceRegistered() const { return m_namespace.Registered(); }
    DWORD WatchdogThreadId() const { return m_watchdog.ThreadId(); }
    HWND HiddenWindowHandle() const { return m_hiddenWindow.Handle(); }
    IUnknown* Browser() const { return m_browser.Get(); }
    const BehaviorCounters& Behaviors() const { return m_behaviors; }
    // Null until the viewer is sited.
    HighlightPainter* Painter() const { return m_painter.get(); }
    // The HTML event sinks of the shown documents.
    const HtmlEventSinks& Sinks() const { return m_sinks; }
    LONG MouseHookMode() const { return m_settings.MouseHookMode(); }
    // Marks the element at ordinal (VT_I4) of the tag's elements in a frame given as for
    // GenHighlight. E_FAIL before siting.
    HRESULT HighlightByTag(const std::wstring& tag, const VARIANT& ordinal, const VARIANT& frame);
    bool PageReady() override { return m_pageReady; }

private:
    // SnapshotLoaderHost (description and XML loads)
    LONG AllFramesSavedSetting() override;
    LONG AutoScriptsRunMode() override;
    HRESULT GetProp(LONG prop, LONG* value) override;
    DWORD DownloadControlFlags() override;
    void SetDownloadControlFlags(DWORD flags) override;
    // FileListLoaderHost
    LONG WebOffLine() override;
    // LoadingStatusHost
    HRESULT BrowserBusyState(LONG* busy) override;
    HRESULT BrowserWindow(HWND* window) override;
    // SettingsChangeListener
    HRESULT OnChangeSettings() override;
    // DocumentHost
    ComPtr<IWebBrowser2> TopBrowser() override { return WebBrowser2(); }
    std::wstring IgnoreDivById() override;
    LONG ReplaceAttemptsTolerance() override;
    LONG FrameUninitializedThreshold() override;
    const SnapshotLoadState& SnapshotState() override { return m_load; }
    bool IsSingleDocumentLoad() override;
    bool BeginSingleDocumentLoad() override;
    const std::wstring& ShownSnapshotKey() override { return m_currentSnapshotKey; }
    bool PageRefreshes() override { return m_pageRefreshes; }
    void SetPageRefreshes(bool refreshes) override { m_pageRefreshes = refreshes; }
    IPathUtility* PathUtility() override { return m_pathUtility.Get(); }
    void ReportLoading() override;
    void ReportLoadComplete() override;
    HRESULT NavigateBrowser(const std::wstring& url) override { return Navigate(url); }
    HRESULT RunDocumentComplete(IDispatch* browser, const std::wstring& url) override;
    IUnknown* DocumentEventSink() override { return nullptr; }
    // LocatorHost
    ComPtr<IWebBrowser2> LocatorBrowser() override { return WebBrowser2(); }
    ComPtr<IHTMLElement2> FrameHostOf(IHTMLDocument2* document) override;
    ComPtr<IHTMLDocument2> FrameByKey(const std::wstring& key) override;
    // Source index, frame name and frame index from a section of the description file.
    HRESULT ReadHighlightSection(BSTR section, LONG* sourceIndex, std::wstring* frameName,
                                 LONG* frameIndex);
    // AuthenticateHost
    IRegObject* CredentialSettings() override { return m_settings.SettingsObject(); }
    ISupplyProps* CredentialProperties() override { return this; }
    HWND CredentialPromptOwner() override;

    // Sinks for browser and the pending browsers that now belong to the shown page.
    HRESULT AttachSinks(IDispatch* browser);
    // A requested mouse hook for the browser window (at the start of each navigation).
    void InstallMouseHook();
    void RemoveMouseHook();
    // The property bag of a click or mouse-over from the event of window.
    HRESULT DescribeEvent(SSVHtmlEventType type, IDispatch* window, IDispatch* document,
                          VARIANT* bag, bool* onOverlay);

    void CreateSettingsObject();
    void CreateBrowser();
    HRESULT Initialise();
    void Teardown();
    HRESULT SecurityManagerService(void** object);
    void ReleaseSecurityManager();
    HRESULT ReadDescription(BSTR section, BSTR file, BSTR path);
    HRESULT ReadHistoryRecord(const HistoryRecord& record);
    void RegisterNamespaceIfAsked();
    ComPtr<IWebBrowser2> WebBrowser2() const;
    ComPtr<IOleObject> BrowserOleObject(HRESULT* failure) const;

    SnapshotRegistry& m_registry;
    ViewerSettings m_settings;
    ComPtr<SettingsEventsSink> m_settingsSink;
    ComPtr<IUnknown> m_browser;
    ComPtr<BrowserEventsSink> m_browserSink;
    ComPtr<IOleClientSite> m_clientSite;
    ComPtr<ISSVUserEvents> m_userEvents;
    ComPtr<IPathUtility> m_pathUtility;
    ComPtr<IProfileReader> m_profileReader;
    ComPtr<IInternetSecurityManager> m_securityManager;
    HiddenWindow m_hiddenWindow;
    Watchdog m_watchdog;
    LoadingStatusHolder m_status{this};
    NamespaceRegistration m_namespace;
    BehaviorCounters m_behaviors;  // kept by the engine hooks
    ViewerHistory m_history;
    bool m_initialised = false;

    // The loaded snapshot; singleDocumentLoad is read and written under m_loadLock.
    SnapshotLoadState m_load;
    CRITICAL_SECTION m_loadLock;
    bool m_loadComplete = false;
    bool m_pageRefreshes = false;
    LONG m_navigating = 0;
    FrameTree m_frameTree{*this};
    RewritingPass m_pass{*this, m_frameTree};
    std::unique_ptr<HighlightPainter> m_painter;
    std::unique_ptr<ElementLocator> m_locator;
    bool m_pageReady = false;
    JavaPageReloader m_javaReloader;
    std::wstring m_currentUrl;
    std::wstring m_currentSnapshotKey;
    ComPtr<ViewerAuthenticate> m_authenticate;
    HtmlEventSinks m_sinks;
    HWND m_mouseHookWindow = nullptr;
};

}  // namespace snapvue
