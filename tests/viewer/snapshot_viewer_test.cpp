// The viewer control: loading a description through the real chain until the container hears
// OnLoadComplete, the navigation filter, the ambient download-control answer, the watchdog's
// time-out through the viewer, settings changes and the operations that answer without a
// browser.
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/registry/reg_key.h"
#include "platform/win/window.h"
#include "protocol/htlfp_url.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/hidden_window.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;
using viewertest::ViewerTest;

TEST_F(ViewerTest, DescriptionLoadEndsInOneOnLoadCompleteWithTheDescriptionPath) {
    Site();
    ASSERT_EQ(LoadFrames(), S_OK);
    ASSERT_TRUE(WaitForLoadCompletes(1)) << "the load never completed";
    // The path is read back from the viewer rather than built from m_folder, so the comparison
    // holds whatever folder the fixture chose. The find below only checks that it names the
    // description file.
    const std::wstring described = m_viewer->LoadState().descriptionPath;
    EXPECT_EQ(m_events->loadCompletes, std::vector<std::wstring>{described});
    EXPECT_NE(described.find(L"snapshot.inf"), std::wstring::npos)
        << snapvue::WideToUtf8(described);
    EXPECT_EQ(Status(), LOADSTATUS_LOADINGCOMPLETE);
    EXPECT_TRUE(m_viewer->LoadComplete());
    EXPECT_FALSE(m_viewer->Navigating());
    EXPECT_EQ(m_viewer->PendingDocumentLoads(), 0);
    EXPECT_EQ(m_viewer->CurrentSnapshotKey(), m_viewer->LoadState().snapshotKey);

    // The frames were shown from the saved files.
    ComPtr<IWebBrowser2> browser;
    // The browser is reached through the viewer's own service provider. A non-null document from
    // get_Document shows that the page was actually shown.
    ASSERT_EQ(m_viewer->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                     reinterpret_cast<void**>(browser.GetAddressOf())),
              S_OK);
    ComPtr<IDispatch> document;
    ASSERT_EQ(browser->get_Document(document.GetAddressOf()), S_OK);
    ASSERT_TRUE(document);

    // Nothing more reaches the container while the page stays.
    ASSERT_TRUE(Settle());
    // After Settle returns, the count is checked again, so a second OnLoadComplete raised after
    // the first report would be caught here.
    EXPECT_EQ(m_events->loadCompletes.size(), 1u);
}

// A one-file property table: rows of (name, value).
Variant PropertyRows(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& rows) {
    // Each bound is (element count, lower bound), so both dimensions start at zero: one has two
    // entries (name, value) and the other one per row. Two rows give a table of four cells.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(rows.size()), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG row = 0; row < static_cast<LONG>(rows.size()); ++row) {
        const wchar_t* cells[2] = {rows[row].first, rows[row].second};
        for (LONG column = 0; column < 2; ++column) {
            LONG indices[2] = {row, column};
            // Each cell is wrapped as a string variant. SafeArrayPutElement copies the variant
            // into the array, so the local cell may be destroyed at the end of each pass.
            Variant cell(cells[column]);
            SafeArrayPutElement(table, indices, &cell);
        }
    }
    return Variant::FromSafeArray(table);
}

// Loads a single saved file with its property table instead of a description. A table with only a
// Title row is refused with E_INVALIDARG; adding a URL row lets the same file load. The container
// then hears an empty path, since no description was read.
TEST_F(ViewerTest, FileListLoadShowsThePageAndReportsNoDescription) {
    Site();
    // Back and forward are switched on first, so the empty history at the end shows that this kind
    // of load is left out, not merely that recording was off.
    ASSERT_EQ(m_viewer->put_EnableBackAndForward(1), S_OK);
    Variant file((m_folder + L"/content.htm").c_str());
    EXPECT_EQ(m_viewer->Load(file, PropertyRows({{L"Title", L"x"}})), E_INVALIDARG);
    ASSERT_EQ(m_viewer->Load(file, PropertyRows({{L"URL", L"http://shop.example.com/content.html"},
                                                 {L"Title", L"Content"}})),
              S_OK);
    ASSERT_TRUE(WaitForLoadCompletes(1));
    EXPECT_EQ(m_events->loadCompletes, std::vector<std::wstring>{L""});
    EXPECT_EQ(Status(), LOADSTATUS_LOADINGCOMPLETE);
    // File-list loads are never recorded.
    EXPECT_TRUE(m_viewer->History().Records().empty());
}

TEST_F(ViewerTest, NavigationFilterLetsThroughOnlyTheSnapshotUntilTheLoadCompletes) {
    Site();
    ASSERT_EQ(LoadFrames(), S_OK);
    // The saved-frame case builds an htlfp URL from this load's snapshot key and the saved menu
    // file. The music file uses the same key but was not saved, so it is cancelled.
    const std::wstring key = m_viewer->LoadState().snapshotKey;
    const std::wstring menu = m_folder + L"/menu.htm";
    struct Case {
        const char* name;
        Variant url;
        bool cancelled;
    } cases[] = {
        {"the start page", Variant(m_viewer->LoadState().startUrl.c_str()), false},
        {"a saved frame",
         Variant(
             snapvue::BuildHtlfpUrl(key, menu, L"http://shop.example.com/menu.html", L"").c_str()),
         false},
        {"an htlfp file that was not saved",
         Variant(snapvue::BuildHtlfpUrl(key, m_folder + L"/music.htm",
                                        L"http://shop.example.com/music.html", L"")
                     .c_str()),
         true},
        {"a recorded address", Variant(L"http://shop.example.com/content.html"), false},
        {"an address outside the snapshot", Variant(L"http://elsewhere.example.org/"), true},
        {"a URL that is not a string", Variant(LONG{7}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is read before each case because every allowed case raises it by one and a
        // cancelled case leaves it unchanged. The expectation is therefore relative to the value
        // just before the call.
        LONG pendingBefore = m_viewer->PendingDocumentLoads();
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // A null browser pointer is passed, so in these cases the outcome depends on the URL
        // variant alone, including a non-string one.
        m_viewer->BeforeNavigate2(nullptr, c.url, &cancel);
        EXPECT_EQ(cancel != VARIANT_FALSE, c.cancelled);
        EXPECT_EQ(m_viewer->PendingDocumentLoads(), pendingBefore + (c.cancelled ? 0 : 1));
    }

    // Once complete, nothing navigates away, not even to the snapshot's own pages.
    m_viewer->SetLoadComplete(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        m_viewer->BeforeNavigate2(nullptr, c.url, &cancel);
        EXPECT_NE(cancel, VARIANT_FALSE);
    }
}

TEST_F(ViewerTest, NewWindowsAreAlwaysCancelled) {
    // The flag is set both ways to show that NewWindow2 cancels whatever the load state and never
    // hands back a window object.
    for (bool complete : {false, true}) {
        m_viewer->SetLoadComplete(complete);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        IDispatch* window = nullptr;
        m_viewer->NewWindow2(&window, &cancel);
        EXPECT_NE(cancel, VARIANT_FALSE);
        EXPECT_EQ(window, nullptr);
    }
}

TEST_F(ViewerTest, AmbientDownloadControlAsTheBrowserAsksForIt) {
    // The browser reads the property late bound through its site's IDispatch.
    auto ambient = [&] {
        ComPtr<IDispatch> site;
        EXPECT_EQ(
            m_viewer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(site.GetAddressOf())),
            S_OK);
        // The value must come back as VT_I4. It is then reinterpreted as a DWORD, so it compares
        // directly with the unsigned expected constants.
        Variant value;
        EXPECT_EQ(snapvue::GetProperty(site.Get(), DISPID_AMBIENT_DLCONTROL, &value), S_OK);
        EXPECT_EQ(value.vt, VT_I4);
        return static_cast<DWORD>(value.lVal);
    };
    // Before a description allowed frame downloads: the no-frame-download bit; never no-Java.
    EXPECT_EQ(ambient(), 0x10610u);
    Site();
    ASSERT_EQ(LoadFrames(), S_OK);
    // The two expected values differ only in 0x10000. Loading the description clears that bit and
    // leaves every other bit as it was.
    EXPECT_EQ(ambient(), 0x610u);
    // get_AmbientControl checks its out pointer and returns E_POINTER for null.
    EXPECT_EQ(m_viewer->get_AmbientControl(nullptr), E_POINTER);
}

TEST_F(ViewerTest, WithoutSiteTheDescriptionCannotBeRead) {
    // The file components are created when the viewer is sited.
    EXPECT_EQ(LoadFrames(), E_UNEXPECTED);
    // A load refused for want of a site leaves the history empty.
    EXPECT_EQ(m_viewer->History().Records().size(), 0u);
}

// Runs load, failing load, load: the failed load in the middle leaves two records, not three. The
// current index is therefore 1, with one record behind it and none ahead.
TEST_F(ViewerTest, FailedLoadsAreNotRecordedAndHistoryStepsReload) {
    Site();
    ASSERT_EQ(m_viewer->put_EnableBackAndForward(1), S_OK);
    ASSERT_EQ(LoadFrames(), S_OK);
    // A section name that the description does not contain makes the load return E_FAIL.
    EXPECT_EQ(LoadFrames(L"NoSuchSection"), E_FAIL);
    ASSERT_EQ(LoadFrames(), S_OK);
    EXPECT_EQ(m_viewer->History().Records().size(), 2u);
    const std::wstring secondKey = m_viewer->LoadState().snapshotKey;

    // Both outputs are seeded with -1, so a call that returned S_OK without writing would fail the
    // comparisons below.
    LONG back = -1, forward = -1;
    ASSERT_EQ(m_viewer->CanGoBack(&back), S_OK);
    ASSERT_EQ(m_viewer->CanGoForward(&forward), S_OK);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(m_viewer->CanGoBack(nullptr), E_POINTER);

    // Going back reads the first record again: a new snapshot key replaces the shown one.
    EXPECT_EQ(m_viewer->GoBack(), S_OK);
    EXPECT_EQ(m_viewer->History().Index(), 0);
    EXPECT_NE(m_viewer->LoadState().snapshotKey, secondKey);
    // The snapshot that the second load registered is gone from the module's registry once going
    // back replaced it, so a lookup by its old key finds nothing.
    EXPECT_EQ(m_module->Registry()->Lookup(secondKey), nullptr);
    const std::wstring firstAgain = m_viewer->LoadState().snapshotKey;
    EXPECT_EQ(m_viewer->GoBack(), S_OK);  // at the start: nothing reloads
    EXPECT_EQ(m_viewer->LoadState().snapshotKey, firstAgain);
    // GoForward reads the second record again under yet another fresh key, so the key differs from
    // the one shown after going back.
    EXPECT_EQ(m_viewer->GoForward(), S_OK);
    EXPECT_EQ(m_viewer->History().Index(), 1);
    EXPECT_NE(m_viewer->LoadState().snapshotKey, firstAgain);
}

TEST_F(ViewerTest, ReleasingTheViewerRemovesItsSnapshot) {
    Site();
    ASSERT_EQ(LoadFrames(), S_OK);
    const std::wstring key = m_viewer->LoadState().snapshotKey;
    ASSERT_NE(m_module->Registry()->Lookup(key), nullptr);
    // Unsiting stops the watchdog thread and destroys the hidden window, which read back as zero
    // and null. Releasing the last reference afterwards removes the snapshot from the registry.
    m_viewer->SetClientSite(nullptr);
    EXPECT_EQ(m_viewer->WatchdogThreadId(), 0u);
    EXPECT_EQ(m_viewer->HiddenWindowHandle(), nullptr);
    m_viewer.Reset();
    EXPECT_EQ(m_module->Registry()->Lookup(key), nullptr);
}

// Counts the watchdog's questions for the browser window at the viewer's hidden window. The
// watchdog asks each time the loading time-out has run out, so the count is a clock of
// time-outs that does not depend on how busy the machine is. Used on the viewer's thread.
class TimeoutClock {
public:
    // Resets the shared count and subclasses the hidden window. The previous procedure is kept so
    // Counting can forward every message and the destructor can put it back.
    explicit TimeoutClock(HWND hiddenWindow) : m_window(hiddenWindow) {
        s_count = 0;
        s_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hiddenWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
    }
    // Puts the saved procedure back, so the hidden window must still exist when the clock is
    // destroyed.
    ~TimeoutClock() {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_previous));
    }
    // Copying is deleted because copies would share the static state, and each copy's destructor
    // would restore the procedure again.
    TimeoutClock(const TimeoutClock&) = delete;
    TimeoutClock& operator=(const TimeoutClock&) = delete;
    int Count() const { return s_count; }

private:
    // Counts only the browser-window question and forwards every message, that one included, to
    // the viewer's own procedure, so the watchdog still gets its answer.
    static LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == snapvue::kWmGetBrowserHwnd) ++s_count;
        return CallWindowProcW(s_previous, window, message, wParam, lParam);
    }

    HWND m_window;
    // Count and previous procedure are static because a window procedure receives no object
    // pointer. Only one clock can therefore be live at a time.
    static inline int s_count = 0;
    static inline WNDPROC s_previous = nullptr;
};

// A page whose request never ends keeps the browser busy: the watchdog ends the load.
class BusyViewerTest : public ViewerTest {
protected:
    // The test protocol holds any request for tp:held open, so the load never finishes on its own.
    // The check interval and the loading time-out are shortened to 20 ms and 100 ms, so time-outs
    // happen within the tests' wait limits.
    void SetUp() override {
        ViewerTest::SetUp();
        m_server.holdUrl = L"tp:held";
        m_protocol = std::make_unique<browsertest::ScopedProtocol>(&m_server);
        snapvue::SetCheckRatioMs(20);
        snapvue::SetLoadingTimeoutMs(100);
    }
    void TearDown() override {
        // The viewer is stopped before the base teardown and before the held protocol is reset.
        // The container window is destroyed last.
        if (m_viewer) m_viewer->Stop();
        ViewerTest::TearDown();
        m_protocol.reset();
        if (m_container) DestroyWindow(m_container);
    }

    // Sites the viewer inside a container window, as an editor pane hosts it.
    void SiteInWindow() {
        Site();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = L"SnapvueTestContainer";
        // The result is not checked, so a later test in the same process reuses the class
        // registered by an earlier one.
        RegisterClassExW(&windowClass);
        m_container = CreateWindowExW(0, L"SnapvueTestContainer", L"container", WS_OVERLAPPEDWINDOW,
                                      0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_container, nullptr);
        RECT place = {0, 0, 400, 300};
        // In-place activation with the container as parent makes the container an ancestor of the
        // viewer's windows. This is the window the modal-dialog test disables.
        ASSERT_EQ(m_viewer->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_container,
                                   &place),
                  S_OK);
    }

    browsertest::Server m_server;
    std::unique_ptr<browsertest::ScopedProtocol> m_protocol;
    HWND m_container = nullptr;
};

TEST_F(BusyViewerTest, TimeOutCompletesTheLoadAndTellsTheContainerOnce) {
    Site();
    ASSERT_EQ(m_viewer->Navigate(L"tp:held"), S_OK);
    EXPECT_EQ(Status(), LOADSTATUS_ONLOADING);
    EXPECT_TRUE(m_viewer->Navigating());
    // The status passes through NORESPOND when the time-out runs out. The viewer then reports
    // completion once, with an empty path because no description was loaded.
    ASSERT_TRUE(browsertest::PumpUntil([&] { return Status() == LOADSTATUS_NORESPOND; }, 20000));
    ASSERT_TRUE(WaitForLoadCompletes(1));
    EXPECT_EQ(Status(), LOADSTATUS_LOADINGCOMPLETE);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_events->loadCompletes, std::vector<std::wstring>{L""});

    // A navigation abandoned by the next one is never reported; the next one is, once.
    ASSERT_EQ(m_viewer->Navigate(L"tp:held"), S_OK);
    // The second Navigate replaces the first before either completes, so LoadComplete stays false.
    // Exactly one more OnLoadComplete arrives, making two in total.
    ASSERT_EQ(m_viewer->Navigate(L"tp:held"), S_OK);
    EXPECT_FALSE(m_viewer->LoadComplete());
    ASSERT_TRUE(WaitForLoadCompletes(2));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_events->loadCompletes.size(), 2u);
}

TEST_F(BusyViewerTest, ModalDialogOverTheBrowserKeepsTheLoadPending) {
    SiteInWindow();
    // Disabling the container stands in for a modal dialog over the browser. While it is disabled
    // the time-outs keep coming without ending the load.
    EnableWindow(m_container, FALSE);
    TimeoutClock clock(m_viewer->HiddenWindowHandle());
    ASSERT_EQ(m_viewer->Navigate(L"tp:held"), S_OK);
    // Many time-outs long: still pending while an ancestor window is disabled. The fourth
    // question shows that the watchdog kept watching after the first three time-outs.
    ASSERT_TRUE(browsertest::PumpUntil(
        [&] { return clock.Count() >= 4 || !m_events->loadCompletes.empty(); }, 20000));
    // Messages already queued are pumped, so a completion posted just before the fourth question
    // is seen before the check.
    ASSERT_TRUE(browsertest::PumpQueuedMessages());
    EXPECT_TRUE(m_events->loadCompletes.empty());
    EXPECT_EQ(Status(), LOADSTATUS_NORESPOND);

    // Re-enabling the container lets a following time-out complete the load.
    EnableWindow(m_container, TRUE);
    ASSERT_TRUE(WaitForLoadCompletes(1));
    EXPECT_EQ(Status(), LOADSTATUS_LOADINGCOMPLETE);
}

// Two viewers listen to one settings provider under an empty root. A single NotifyChange updates
// both, and the check interval changes globally, read back through CheckRatioMs.
TEST_F(ViewerTest, SettingsChangesReachEveryListeningViewer) {
    auto provider = snapvue::MakeComObject<viewertest::TableProvider>();
    ComPtr<snapvue::SnapshotViewer> second = NewViewer();
    // The cast goes through ISettingsProvider, so the IDispatch handed to the viewers is that
    // interface's.
    Variant source(static_cast<IDispatch*>(static_cast<ISettingsProvider*>(provider.Get())));
    Bstr root(L"");
    for (auto* viewer : {m_viewer.Get(), second.Get()}) {
        ASSERT_EQ(viewer->SetSettingsRegRoot(source, root.Get()), S_OK);
        LONG images = -1;
        ASSERT_EQ(viewer->GetProp(webLoadImages, &images), S_OK);
        EXPECT_EQ(images, 1);
    }
    // Values written to the provider's table stay unseen by the viewers until NotifyChange is
    // called.
    provider->values[L"LoadImages"] = 0;
    provider->values[L"CheckRatio"] = 55;
    provider->NotifyChange();
    for (auto* viewer : {m_viewer.Get(), second.Get()}) {
        LONG images = -1;
        ASSERT_EQ(viewer->GetProp(webLoadImages, &images), S_OK);
        EXPECT_EQ(images, 0);
    }
    EXPECT_EQ(snapvue::CheckRatioMs(), 55);
    // Absolute frames are still off at this point, so the namespace handler has not been
    // registered.
    EXPECT_FALSE(m_viewer->NamespaceRegistered());

    // Absolute frame addresses: the handler takes over http, https and ftp, and then no
    // address outside htlfp goes through.
    provider->values[L"UsingAbsoluteFrames"] = 1;
    provider->NotifyChange();
    EXPECT_TRUE(m_viewer->NamespaceRegistered());
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // This recorded http address passed the filter before; with the handler registered, it is now
    // cancelled.
    m_viewer->BeforeNavigate2(nullptr, Variant(L"http://shop.example.com/content.html"), &cancel);
    EXPECT_NE(cancel, VARIANT_FALSE);
}

TEST_F(ViewerTest, RegistrySettingsAreReadAtConstruction) {
    // A LoadImages value of 0 is written under the current user's key. Pointing the settings root
    // there makes GetProp report 0, and the settings object from GetRegObj returns the same value
    // by name.
    const wchar_t* path = L"Software\\Snapvue Tests\\Viewer";
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(L"LoadImages", 0), ERROR_SUCCESS);
    Bstr root(path);
    ASSERT_EQ(m_viewer->SetSettingsRegRoot(root.Get()), S_OK);
    LONG images = -1;
    ASSERT_EQ(m_viewer->GetProp(webLoadImages, &images), S_OK);
    EXPECT_EQ(images, 0);

    ComPtr<IRegObject> settings;
    ASSERT_EQ(m_viewer->GetRegObj(settings.GetAddressOf()), S_OK);
    ASSERT_TRUE(settings);
    Variant value;
    Bstr name(L"LoadImages");
    ASSERT_EQ(settings->GetValueByName(name.Get(), &value), S_OK);
    EXPECT_EQ(value.lVal, 0);
}

TEST_F(ViewerTest, ContainerCallbackAndHtmlEventAnswers) {
    auto events = snapvue::MakeComObject<viewertest::UserEvents>();
    // Advising the sink that is already held returns S_FALSE rather than a second S_OK.
    EXPECT_EQ(m_viewer->Advise(events.Get()), S_OK);
    EXPECT_EQ(m_viewer->Advise(events.Get()), S_FALSE);
    struct Case {
        SSVHtmlEventType type;
        HRESULT expected;
    } cases[] = {
        {SSVHtmlEventsLoadComplete, S_OK},   {SSVHtmlEventsResize, S_OK},
        {SSVHtmlEventsScroll, S_OK},         {SSVHtmlEventsBeforeUnload, S_OK},
        {SSVHtmlEventsMouseMove, S_OK},      {SSVHtmlEventsUnload, E_FAIL},
        // A click whose window has no event cannot be described.
        {SSVHtmlEventsLeftClick, E_FAIL},    {static_cast<SSVHtmlEventType>(10), E_INVALIDARG},
    };
    // Each event goes to the viewer with null window and event pointers. Type 10 lies outside the
    // handled types and gets E_INVALIDARG.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(m_viewer->NotifyHtmlEvent(c.type, nullptr, nullptr), c.expected);
    }
    // Of all the events sent, only the load-complete one reaches the advised sink, and it carries
    // an empty path.
    EXPECT_EQ(events->loadCompletes, std::vector<std::wstring>{L""});
    EXPECT_EQ(m_viewer->Advise(nullptr), S_OK);
    // With the sink cleared by Advise(nullptr), the same left click now gives S_OK instead of the
    // E_FAIL above.
    EXPECT_EQ(m_viewer->NotifyHtmlEvent(SSVHtmlEventsLeftClick, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_viewer->InfReload(), E_NOTIMPL);
}

TEST_F(ViewerTest, LateBoundCallsReachEachDualInterface) {
    ComPtr<ILoadingStatus> status;
    ASSERT_EQ(m_viewer->QueryInterface(IID_ILoadingStatus,
                                       reinterpret_cast<void**>(status.GetAddressOf())),
              S_OK);
    // DISPID 1 of ILoadingStatus is GetLoadingStatus, not ISnapshotViewer's Load.
    Variant result;
    // The call is made by name through IDispatch. A viewer that was never asked to load still
    // reports ONLOADING.
    ASSERT_EQ(
        snapvue::InvokeByName(status.Get(), L"GetLoadingStatus", DISPATCH_METHOD, {}, &result),
        S_OK);
    EXPECT_EQ(result.lVal, LOADSTATUS_ONLOADING);

    ComPtr<ISupplyProps> props;
    ASSERT_EQ(
        m_viewer->QueryInterface(IID_ISupplyProps, reinterpret_cast<void**>(props.GetAddressOf())),
        S_OK);
    // SetPropSV takes the property id and the new value as two variant arguments. The value then
    // reads back through GetPropSV as VT_I4 2.
    ASSERT_EQ(snapvue::InvokeByName(props.Get(), L"SetPropSV", DISPATCH_METHOD,
                                    {Variant(LONG{webAutoRunScripts}), Variant(LONG{2})}),
              S_OK);
    Variant mode;
    EXPECT_EQ(m_viewer->GetPropSV(webAutoRunScripts, &mode), S_OK);
    EXPECT_EQ(mode.vt, VT_I4);
    EXPECT_EQ(mode.lVal, 2);

    // Every version of the viewer's interface is the same object.
    ComPtr<ISnapshotViewer3> third;
    ASSERT_EQ(m_viewer->QueryInterface(IID_ISnapshotViewer3,
                                       reinterpret_cast<void**>(third.GetAddressOf())),
              S_OK);
    // Called by name through ISnapshotViewer3, InfReload gives the same E_NOTIMPL as the direct
    // call in the previous test.
    ASSERT_EQ(snapvue::InvokeByName(third.Get(), L"InfReload", DISPATCH_METHOD, {}), E_NOTIMPL);
}

// Without the browser class registered the viewer hosts nothing.
class ViewerWithoutBrowserTest : public testing::Test {
protected:
    // Only COM is initialised here; each test builds its viewer itself over its own snapshot
    // registry.
    snapvue::ComInitializer m_com;
};

TEST_F(ViewerWithoutBrowserTest, OperationsNeedingTheBrowserSayWhy) {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    snapvue::SnapshotRegistry registry;
    auto viewer = snapvue::MakeComObject<snapvue::SnapshotViewer>(registry);
    // With no browser, Stop, DoVerb and Close answer E_NOTIMPL, while Navigate and the busy query
    // answer E_FAIL.
    ASSERT_EQ(viewer->Browser(), nullptr);
    EXPECT_EQ(viewer->Stop(), E_NOTIMPL);
    EXPECT_EQ(viewer->Navigate(L"tp:page"), E_FAIL);
    EXPECT_EQ(viewer->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(viewer->Close(0), E_NOTIMPL);
    // busy is seeded with 7 to show that the failing call still writes 0 to its output.
    LONG busy = 7;
    EXPECT_EQ(viewer->GetBrowserBusyState(&busy), E_FAIL);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(viewer->GetBrowserBusyState(nullptr), E_POINTER);
    // No settings object either: the settings operations fail, GetRegObj gives null.
    ComPtr<IRegObject> settings;
    // GetRegObj succeeds even without a settings object, giving a null pointer, while
    // SetSettingsRegRoot fails.
    EXPECT_EQ(viewer->GetRegObj(settings.GetAddressOf()), S_OK);
    EXPECT_FALSE(settings);
    Bstr root(L"Software\\X");
    EXPECT_EQ(viewer->SetSettingsRegRoot(root.Get()), E_FAIL);
    // Siting fails without the file components; nothing is started.
    auto site = snapvue::MakeComObject<browsertest::TestSite>();
    // Siting is refused with E_UNEXPECTED, and no watchdog thread is left running afterwards.
    EXPECT_EQ(viewer->SetClientSite(site.Get()), E_UNEXPECTED);
    EXPECT_EQ(viewer->WatchdogThreadId(), 0u);
}

}  // namespace
