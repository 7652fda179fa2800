// The viewer's lifecycle, its siting, the interface operations and the history. Navigation and
// the browser's events are in viewer_navigation.cpp.
#include "viewer/snapshot_viewer.h"

#include <new>

#include "document/java_environment.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "protocol/server_obj.h"
#include "snapvue/class_ids.h"

namespace snapvue {

// The default viewer uses the process-wide snapshot registry; the other constructor takes any
// registry.
SnapshotViewer::SnapshotViewer() : SnapshotViewer(ProcessSnapshotRegistry()) {}

SnapshotViewer::SnapshotViewer(SnapshotRegistry& registry) : m_registry(registry) {
    InitializeCriticalSection(&m_loadLock);
    // Both sinks keep the viewer as a plain listener pointer, which is why the destructor
    // disconnects them.
    m_settingsSink = MakeComObject<SettingsEventsSink>(static_cast<SettingsChangeListener*>(this));
    m_browserSink = MakeComObject<BrowserEventsSink>(static_cast<BrowserEventsListener*>(this));
    // The lambda captures this; LoadSettings runs it when mouse hooking is switched off.
    m_settings.SetMouseHookRemover([this] { RemoveMouseHook(); });
    // The settings sink must exist before this call, because CreateSettingsObject connects it
    // before the first LoadSettings.
    CreateSettingsObject();
    CreateBrowser();
    m_authenticate = MakeComObject<ViewerAuthenticate>(static_cast<AuthenticateHost*>(this));
}

SnapshotViewer::~SnapshotViewer() {
    // A container that never withdrew its site still gets its threads and windows back.
    ForgetEngineHookCounters(&m_behaviors);
    // Teardown runs only if Initialise completed; a viewer that was never sited skips it.
    if (m_initialised) Teardown();
    // Disconnect forgets the listener as well, so a late OnChangeSettings returns S_OK instead of
    // calling into the destroyed viewer.
    if (m_settingsSink) m_settingsSink->Disconnect();
    if (m_browserSink) m_browserSink->Disconnect();
    if (m_authenticate) m_authenticate->Detach();
    // The current snapshot's key is removed so the shared registry keeps no entry for this viewer.
    if (!m_load.snapshotKey.empty()) {
        m_registry.Remove(m_load.snapshotKey);
        m_load.snapshotKey.clear();
    }
    m_history.Clear();
    DeleteCriticalSection(&m_loadLock);
}

// The settings object is created with the viewer, listened to and read at once.
void SnapshotViewer::CreateSettingsObject() {
    ComPtr<IRegObject> settings;
    if (FAILED(CoCreateInstance(CLSID_RegObject, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                IID_IRegObject,
                                reinterpret_cast<void**>(settings.GetAddressOf())))) {
        // Without a settings object the viewer keeps its constructed defaults, and Initialise
        // later finds nothing to reconnect to.
        return;
    }
    m_settings.SetSettingsObject(settings.Get());
    // Connecting before the first read means later changes reach OnChangeSettings. Connect's
    // result is ignored, so a failed advise leaves the settings read only this once.
    if (m_settingsSink) m_settingsSink->Connect(settings.Get());
    m_settings.LoadSettings();
}

void SnapshotViewer::CreateBrowser() {
    // A failure leaves m_browser null; the IOleObject forwards then return E_NOTIMPL through
    // BrowserOleObject.
    CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(m_browser.GetAddressOf()));
}

HRESULT SnapshotViewer::Initialise() {
    // A cookie of 0 means the browser sink is not advised; the check keeps a re-sited viewer from
    // advising twice.
    if (m_browser && m_browserSink && m_browserSink->Cookie() == 0) {
        m_browserSink->Connect(m_browser.Get());
    }
    m_pathUtility = CreateByProgId<IPathUtility>(kPathUtilityProgId, CLSCTX_INPROC_SERVER);
    // Returning before m_initialised is set lets SetClientSite call Teardown to undo what was
    // already done, such as the browser sink connection.
    if (!m_pathUtility) return E_UNEXPECTED;
    if (!m_profileReader) {
        m_profileReader =
            CreateByProgId<IProfileReader>(kProfileReaderProgId, CLSCTX_INPROC_SERVER);
        if (!m_profileReader) return E_UNEXPECTED;
    }
    m_hiddenWindow.Create(static_cast<ILoadingStatus*>(this));
    // The watchdog gets the hidden window's handle, so the window must be created first.
    m_watchdog.Start(m_hiddenWindow.Handle());
    m_painter = std::make_unique<HighlightPainter>();
    if (m_settings.SettingsObject()) m_painter->SetSettingsSource(m_settings.SettingsObject());
    // The locator is given the painter, so the painter is made first, and Teardown resets the
    // locator before the painter.
    m_locator = std::make_unique<ElementLocator>(static_cast<LocatorHost&>(*this), *m_painter);
    SetJavaEnvironment(m_pathUtility.Get());
    if (m_authenticate) m_authenticate->Forget();
    // Teardown leaves the settings object; a viewer sited again listens to it again.
    if (m_settingsSink && !m_settingsSink->IsConnected() && m_settings.SettingsObject()) {
        m_settingsSink->Connect(m_settings.SettingsObject());
    }
    // Set only at the end, so any early return leaves the viewer uninitialised.
    m_initialised = true;
    return S_OK;
}

void SnapshotViewer::Teardown() {
    RemoveMouseHook();
    // The sinks hold the viewer: the cycle ends here.
    m_sinks.Clear();
    ReleaseSecurityManager();
    // Unadvise rather than Disconnect, so the sink keeps its listener for the next Initialise.
    if (m_browserSink) m_browserSink->Unadvise();
    // The documents kept for the page go with the site.
    m_locator.reset();
    m_painter.reset();
    m_frameTree.Reset();
    m_javaReloader.Clear();
    m_hiddenWindow.Destroy();
    m_pathUtility.Reset();
    m_profileReader.Reset();
    m_watchdog.Stop();
    if (m_settingsSink) m_settingsSink->Unadvise();
    // Cleared so the destructor and a later null site do not tear down twice, and the next
    // non-null site runs Initialise again.
    m_initialised = false;
}

// ---- IOleObject ------------------------------------------------------------------------------

HRESULT SnapshotViewer::SetClientSite(IOleClientSite* pClientSite) {
    // Holds the viewer for the whole call. Teardown releases the sinks and the security manager,
    // which hold the viewer, and the count could otherwise drop to zero mid-call.
    ComPtr<IUnknown> keep(Identity());
    // The failure code is not needed here: without a browser the site is still stored or cleared.
    HRESULT unused = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&unused);
    if (pClientSite != nullptr) {
        if (!m_initialised) {
            HRESULT hr = Initialise();
            if (FAILED(hr)) {
                // A failed Initialise is undone at once. The site is not stored, and the container
                // gets Initialise's error.
                Teardown();
                return hr;
            }
        }
        m_clientSite = pClientSite;
        if (!browser) return S_OK;
        // The browser is sited with the viewer, not the container's site, so the browser's calls
        // to its site reach this object, including QueryService.
        HRESULT hr = browser->SetClientSite(static_cast<IOleClientSite*>(this));
        // Engine hooks are installed only after the browser accepted the site.
        if (SUCCEEDED(hr)) InstallEngineHooks(&m_behaviors);
        return hr;
    }
    // Withdrawal runs in this order: hooks removed, browser unsited, Teardown, and then the
    // container's site released.
    RemoveEngineHooks();
    HRESULT hr = browser ? browser->SetClientSite(nullptr) : S_OK;
    if (m_initialised) Teardown();
    m_clientSite.Reset();
    return hr;
}

HRESULT SnapshotViewer::GetClientSite(IOleClientSite** ppClientSite) {
    if (ppClientSite == nullptr) return E_POINTER;
    *ppClientSite = ComPtr<IOleClientSite>(m_clientSite).Detach();
    return S_OK;
}

// Returns null with *failure set to E_NOTIMPL when there is no browser, or E_FAIL when the browser
// lacks IOleObject. *failure is untouched on success, so callers preset it to S_OK.
ComPtr<IOleObject> SnapshotViewer::BrowserOleObject(HRESULT* failure) const {
    ComPtr<IOleObject> object;
    if (!m_browser) {
        *failure = E_NOTIMPL;
    } else if (FAILED(m_browser->QueryInterface(IID_IOleObject,
                                                reinterpret_cast<void**>(object.GetAddressOf())))) {
        *failure = E_FAIL;
    }
    return object;
}

HRESULT SnapshotViewer::SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) {
    HRESULT failure = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&failure);
    return browser ? browser->SetHostNames(szContainerApp, szContainerObj) : failure;
}

HRESULT SnapshotViewer::Close(DWORD dwSaveOption) {
    HRESULT failure = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&failure);
    return browser ? browser->Close(dwSaveOption) : failure;
}

HRESULT SnapshotViewer::DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite*, LONG lindex,
                               HWND hwndParent, LPCRECT lprcPosRect) {
    HRESULT failure = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&failure);
    if (!browser) return failure;
    // The caller's site argument is dropped and the viewer passed instead, matching SetClientSite.
    return browser->DoVerb(iVerb, lpmsg, static_cast<IOleClientSite*>(this), lindex, hwndParent,
                           lprcPosRect);
}

HRESULT SnapshotViewer::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    HRESULT failure = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&failure);
    return browser ? browser->SetExtent(dwDrawAspect, psizel) : failure;
}

HRESULT SnapshotViewer::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    HRESULT failure = S_OK;
    ComPtr<IOleObject> browser = BrowserOleObject(&failure);
    return browser ? browser->GetExtent(dwDrawAspect, psizel) : failure;
}

// ---- IServiceProvider ------------------------------------------------------------------------

HRESULT SnapshotViewer::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    // The browser answers SID_SWebBrowserApp with whatever interface was asked for.
    if (IsEqualGUID(guidService, SID_SWebBrowserApp) && m_browser) {
        return m_browser->QueryInterface(riid, ppvObject);
    }
    // Only IID_IInternetSecurityManager is served here because SecurityManagerService copies out
    // that interface type. Other IIDs for this service fall through to E_NOINTERFACE.
    if (IsEqualGUID(guidService, SID_SInternetSecurityManager) &&
        IsEqualIID(riid, IID_IInternetSecurityManager)) {
        return SecurityManagerService(ppvObject);
    }
    if (IsEqualGUID(guidService, IID_IAuthenticate) && m_authenticate) {
        return m_authenticate->QueryInterface(riid, ppvObject);
    }
    return E_NOINTERFACE;
}

HRESULT SnapshotViewer::GetPages(CAUUID* pPages) {
    return GetSinglePage(CLSID_SSVPropPage, pPages);
}

HWND SnapshotViewer::CredentialPromptOwner() {
    HWND window = nullptr;
    return SUCCEEDED(BrowserWindow(&window)) ? window : nullptr;
}

// Any class context the manager's class is served from.
constexpr DWORD kSecurityManagerContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The manager is created on first request and cached. When it exposes IServerObj, the viewer
// becomes its client; ReleaseSecurityManager undoes this.
HRESULT SnapshotViewer::SecurityManagerService(void** object) {
    if (!m_securityManager) {
        ComPtr<IInternetSecurityManager> manager;
        HRESULT hr = CoCreateInstance(CLSID_SecurityManager, nullptr, kSecurityManagerContext,
                                      IID_IInternetSecurityManager,
                                      reinterpret_cast<void**>(manager.GetAddressOf()));
        if (FAILED(hr)) return hr;
        ComPtr<IServerObj> server;
        if (SUCCEEDED(manager->QueryInterface(IID_IServerObj,
                                              reinterpret_cast<void**>(server.GetAddressOf())))) {
            server->SetClient(static_cast<ISnapshotViewer7*>(this));
        }
        m_securityManager = manager;
    }
    // CopyTo adds a reference for the caller; the cast holds because QueryService already checked
    // the IID.
    return m_securityManager.CopyTo(reinterpret_cast<IInternetSecurityManager**>(object));
}

// The manager holds the viewer as its client: the cycle ends here.
void SnapshotViewer::ReleaseSecurityManager() {
    // Moving out empties the member before the client is cleared; the local releases the manager
    // on return.
    ComPtr<IInternetSecurityManager> manager = std::move(m_securityManager);
    ComPtr<IServerObj> server;
    if (manager && SUCCEEDED(manager->QueryInterface(
                       IID_IServerObj, reinterpret_cast<void**>(server.GetAddressOf())))) {
        server->SetClient(nullptr);
    }
}

// ---- Loads and history -----------------------------------------------------------------------

HRESULT SnapshotViewer::ReadDescription(BSTR section, BSTR file, BSTR path) {
    if (m_authenticate) m_authenticate->Forget();
    // The reader writes the new load into m_load, the same state that Load and LoadFromXml fill.
    DescriptionReader reader(m_profileReader.Get(), m_pathUtility.Get(), *this, m_registry);
    return reader.Read(section, file, path, m_load);
}

HRESULT SnapshotViewer::ReadHistoryRecord(const HistoryRecord& record) {
    // The BSTR copies live until the read returns.
    Bstr section(record.section);
    Bstr file(record.file);
    Bstr path(record.path);
    return ReadDescription(section.Get(), file.Get(), path.Get());
}

HRESULT SnapshotViewer::LoadFromInf(BSTR wsInfSectionName, BSTR wsInfFileName, BSTR wsPath) {
    ComPtr<IUnknown> keep(Identity());
    HRESULT hr = ReadDescription(wsInfSectionName, wsInfFileName, wsPath);
    // Only an exact S_OK is recorded; a success code such as S_FALSE returns without a history
    // record.
    if (hr != S_OK) return hr;
    try {
        // A failed history insert still counts as success, because the snapshot has already been
        // read.
        m_history.Add({wsInfSectionName, wsInfFileName, wsPath});
    } catch (const std::bad_alloc&) {
        // The snapshot is shown; only its history record is lost.
    }
    return hr;
}

HRESULT SnapshotViewer::GoBack() {
    ComPtr<IUnknown> keep(Identity());
    if (const HistoryRecord* record = m_history.Back()) {
        // The read works on a copy rather than the pointer into the history. Its result is
        // dropped: GoBack returns S_OK even when there is no record or the read fails. It adds no
        // history record, since it bypasses LoadFromInf.
        HistoryRecord copy = *record;
        ReadHistoryRecord(copy);
    }
    return S_OK;
}

HRESULT SnapshotViewer::GoForward() {
    ComPtr<IUnknown> keep(Identity());
    if (const HistoryRecord* record = m_history.Forward()) {
        // Same as GoBack: the result is dropped and no record is added.
        HistoryRecord copy = *record;
        ReadHistoryRecord(copy);
    }
    return S_OK;
}

HRESULT SnapshotViewer::put_EnableBackAndForward(LONG value) {
    m_history.SetEnabled(value);
    return S_OK;
}

HRESULT SnapshotViewer::CanGoBack(LONG* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_history.CanGoBack();
    return S_OK;
}

HRESULT SnapshotViewer::CanGoForward(LONG* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_history.CanGoForward();
    return S_OK;
}

HRESULT SnapshotViewer::Load(VARIANT FileName, VARIANT Properties) {
    ComPtr<IUnknown> keep(Identity());
    if (m_authenticate) m_authenticate->Forget();
    FileListLoader loader(*this, m_registry);
    // Like ReadDescription, this clears the authenticator state first and writes the new load into
    // m_load.
    return loader.Load(FileName, Properties, m_load);
}

HRESULT SnapshotViewer::InfReload() {
    return E_NOTIMPL;
}

HRESULT SnapshotViewer::LoadFromXml(IDispatch* pDisp) {
    ComPtr<IUnknown> keep(Identity());
    // The reader gets the mapper factory and creates file mappers itself.
    XmlMetadataReader reader(m_pathUtility.Get(), *this, m_registry, CreateFileMapperByProgId);
    return reader.Load(pDisp, m_load);
}

// ---- Container events: viewer_user_events.cpp ------------------------------------------------

// ---- Highlighting: the rest is in viewer_highlighting.cpp ------------------------------------

// ---- Settings --------------------------------------------------------------------------------

HRESULT SnapshotViewer::SetProp(SSVProps prop, LONG val) {
    return m_settings.SetProp(prop, val);
}

HRESULT SnapshotViewer::GetProp(SSVProps prop, LONG* val) {
    return m_settings.GetProp(prop, val);
}

HRESULT SnapshotViewer::SetPropSV(SSVProps prop, VARIANT val) {
    return m_settings.SetPropSV(prop, val);
}

HRESULT SnapshotViewer::GetPropSV(SSVProps prop, VARIANT* val) {
    return m_settings.GetPropSV(prop, val);
}

HRESULT SnapshotViewer::SetSettingsRegRoot(BSTR regRoot) {
    return m_settings.SetSettingsRegRoot(regRoot);
}

HRESULT SnapshotViewer::SetSettingsRegRoot(VARIANT regRoot, BSTR path) {
    return m_settings.SetSettingsRegRoot(regRoot, path);
}

HRESULT SnapshotViewer::GetRegObj(IRegObject** pIRegObject) {
    return m_settings.GetRegObj(pIRegObject);
}

HRESULT SnapshotViewer::OnChangeSettings() {
    // Holds the viewer while the sink's Invoke calls in.
    ComPtr<IUnknown> keep(Identity());
    // The viewer's values are reloaded first, then the painter's own copy, then the namespace
    // check, which reads the changed object.
    m_settings.LoadSettings();
    if (m_painter) m_painter->ReloadSettings();
    RegisterNamespaceIfAsked();
    return S_OK;
}

void SnapshotViewer::RegisterNamespaceIfAsked() {
    // Registration happens once: a later change that clears UsingAbsoluteFrames does not
    // unregister.
    if (m_namespace.Registered() || !m_settings.SettingsObject()) return;
    if (m_settings.UsingAbsoluteFrames()) m_namespace.Register();
}

LONG SnapshotViewer::AllFramesSavedSetting() {
    // This is the per-load default read from settings, not the current load's AllFramesSaved.
    return m_settings.AllFramesSavedDefault();
}

LONG SnapshotViewer::AutoScriptsRunMode() {
    return m_settings.AutoScriptsRun();
}

HRESULT SnapshotViewer::GetProp(LONG prop, LONG* value) {
    return m_settings.GetProp(prop, value);
}

LONG SnapshotViewer::WebOffLine() {
    LONG offline = 0;
    // A failed GetProp leaves offline at 0.
    m_settings.GetProp(webOffLine, &offline);
    return offline;
}

DWORD SnapshotViewer::DownloadControlFlags() {
    return m_settings.DownloadControl();
}

void SnapshotViewer::SetDownloadControlFlags(DWORD flags) {
    // Replaces the whole word; the value is not persisted.
    m_settings.SetDownloadControl(flags);
}

}  // namespace snapvue
