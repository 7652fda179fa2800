#include "viewer/watchdog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/message_wait.h"
#include "host/names.h"
#include "platform/com/object.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "viewer/hidden_window.h"
#include "viewer/loading_status_holder.h"
#include "viewer/settings_timing.h"

namespace {

using snapvue::ComPtr;

constexpr DWORD kSafetyMs = 20000;  // a safety net only; every wait ends on a hand-shake

// A viewer as the watchdog sees it: ILoadingStatus behind the hidden window, on this thread.
// Every call runs on the test's thread while it pumps, so no field needs a lock.
class FakeViewer : public snapvue::DispatchImpl<ILoadingStatus>, public snapvue::LoadingStatusHost {
public:
    FakeViewer() : m_holder(this), m_changed(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~FakeViewer() override { CloseHandle(m_changed); }

    HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS* newStatus) override {
        ++statusQueries;
        Changed();
        return m_holder.GetLoadingStatus(newStatus);
    }
    HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS newStatus) override {
        statusesSet.push_back(newStatus);
        HRESULT hr = m_holder.SetLoadingStatus(newStatus);
        Changed();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG* state) override {
        return m_holder.GetBrowserBusyState(state);
    }
    HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG* state) override {
        ++windowQueries;
        if (onWindowQuery) onWindowQuery(windowQueries);
        Changed();
        return m_holder.GetBrowserHWND(state);
    }

    // As the viewer's transition: the watchdog stops watching.
    void SetLoadComplete(bool complete) override {
        if (complete) ++loadCompletes;
        if (complete && watchdog != nullptr) watchdog->Deactivate();
    }
    HRESULT BrowserBusyState(LONG* busy) override {
        *busy = browserBusy;
        return S_OK;
    }
    HRESULT BrowserWindow(HWND* window) override {
        *window = browserWindow;
        return browserWindowResult;
    }

    LOADSTATUS Status() {
        LOADSTATUS status = LOADSTATUS_ONLOADING;
        m_holder.GetLoadingStatus(&status);
        return status;
    }
    // As Navigate's last steps: status "loading", then the watchdog is activated.
    void Navigate() {
        SetLoadingStatus(LOADSTATUS_ONLOADING);
        watchdog->Activate();
    }
    // Pumps this thread's messages until done() holds; false on the safety time-out.
    bool PumpUntil(const std::function<bool()>& done) {
        DWORD start = GetTickCount();
        while (!done()) {
            DWORD spent = GetTickCount() - start;
            if (spent >= kSafetyMs) return false;
            snapvue::WaitPumpingMessages(1, &m_changed, kSafetyMs - spent, QS_ALLINPUT, nullptr);
        }
        return true;
    }

    snapvue::Watchdog* watchdog = nullptr;
    LONG browserBusy = 1;
    HWND browserWindow = nullptr;
    HRESULT browserWindowResult = S_OK;
    std::function<void(int)> onWindowQuery;
    int statusQueries = 0;
    int windowQueries = 0;
    int loadCompletes = 0;
    std::vector<LOADSTATUS> statusesSet;

private:
    void Changed() { SetEvent(m_changed); }

    snapvue::LoadingStatusHolder m_holder;
    HANDLE m_changed;
};

// Owned handle of one of the watchdog's named events, opened as a bystander.
class NamedEvent {
public:
    NamedEvent(const wchar_t* format, DWORD threadId)
        : m_handle(OpenEventW(EVENT_ALL_ACCESS, FALSE,
                              snapvue::FormatEventName(format, threadId).c_str())) {}
    ~NamedEvent() {
        if (m_handle != nullptr) CloseHandle(m_handle);
    }
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsSignalled() const { return WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0; }

private:
    HANDLE m_handle;
};

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override {
        snapvue::SetCheckRatioMs(5);
        snapvue::SetLoadingTimeoutMs(30);
        m_viewer = snapvue::MakeComObject<FakeViewer>();
        m_viewer->watchdog = &m_watchdog;
        ASSERT_TRUE(m_window.Create(m_viewer.Get()));
        ASSERT_TRUE(m_watchdog.Start(m_window.Handle()));
    }
    void TearDown() override {
        EXPECT_TRUE(m_watchdog.Stop());
        m_window.Destroy();
        snapvue::ResetTimingSettings();
    }
    bool PumpUntilComplete() {
        return m_viewer->PumpUntil([this] { return m_viewer->loadCompletes > 0; });
    }
    // Navigates and pumps until the watchdog has answered its first poll (it is watching).
    void NavigateAndWaitForWatching() {
        m_viewer->Navigate();
        ASSERT_TRUE(m_viewer->PumpUntil([this] {
            return !m_viewer->statusesSet.empty() &&
                   m_viewer->statusesSet.back() == LOADSTATUS_NORESPOND;
        }));
    }

    ComPtr<FakeViewer> m_viewer;
    snapvue::HiddenWindow m_window;
    snapvue::Watchdog m_watchdog;
};

TEST(WatchdogThread, NullWindowOrMissingEventsEndAtOnce) {
    EXPECT_EQ(snapvue::WatchdogThreadProc(nullptr), 0u);
    // No events exist under this thread's id.
    snapvue::HiddenWindow window;
    struct Dummy : snapvue::LoadingStatusHost {
        void SetLoadComplete(bool) override {}
        HRESULT BrowserBusyState(LONG*) override { return E_FAIL; }
        HRESULT BrowserWindow(HWND*) override { return E_FAIL; }
    } host;
    class Status : public snapvue::DispatchImpl<ILoadingStatus> {
        HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS*) override { return E_FAIL; }
        HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS) override { return E_FAIL; }
        HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG*) override { return E_FAIL; }
        HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG*) override { return E_FAIL; }
    };
    ComPtr<Status> status = snapvue::MakeComObject<Status>();
    ASSERT_TRUE(window.Create(status.Get()));
    EXPECT_EQ(snapvue::WatchdogThreadProc(window.Handle()), 1u);
}

TEST_F(WatchdogTest, CreatesItsFourEventsUnderItsThreadId) {
    DWORD id = m_watchdog.ThreadId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(m_watchdog.ThreadHandle()), id);
    struct Case {
        const wchar_t* format;
        bool signalled;
    } cases[] = {
        {snapvue::kActivityEventNameFormat, false},
        {snapvue::kSleepEventNameFormat, true},
        {snapvue::kNavigationEventNameFormat, true},
        {snapvue::kKillEventNameFormat, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::FormatEventName(c.format, id).size());
        NamedEvent event(c.format, id);
        ASSERT_NE(event.Get(), nullptr);
        EXPECT_EQ(event.IsSignalled(), c.signalled);
    }
    EXPECT_FALSE(m_watchdog.Start(m_window.Handle()));  // already running
    EXPECT_TRUE(m_watchdog.WaitUntilIdle());            // idle: nothing to wait for
}

TEST_F(WatchdogTest, IdleBrowserCompletesTheLoadOnTheFirstPoll) {
    m_viewer->browserBusy = 0;
    m_viewer->Navigate();
    ASSERT_TRUE(PumpUntilComplete());
    EXPECT_EQ(m_viewer->Status(), LOADSTATUS_LOADINGCOMPLETE);
    EXPECT_EQ(m_viewer->statusQueries, 1);
    EXPECT_EQ(m_viewer->statusesSet,
              std::vector<LOADSTATUS>({LOADSTATUS_ONLOADING, LOADSTATUS_LOADINGCOMPLETE}));
    EXPECT_EQ(m_viewer->windowQueries, 0);
    // The completion made it idle again.
    NamedEvent sleep(snapvue::kSleepEventNameFormat, m_watchdog.ThreadId());
    HANDLE sleepHandle = sleep.Get();
    EXPECT_EQ(snapvue::WaitPumpingMessages(1, &sleepHandle, kSafetyMs, QS_ALLINPUT, nullptr),
              WAIT_OBJECT_0);
    EXPECT_EQ(m_viewer->loadCompletes, 1);
}

TEST_F(WatchdogTest, BusyBrowserTimesOutAfterLoadingTimeout) {
    // Ratio 5, time-out 30: the first poll moves ONLOADING to NORESPOND with elapsed 0, the
    // following polls bring elapsed to 5, 10 ... 35, the first value above 30: seven polls.
    HWND browser = m_window.Handle();  // an enabled window without parent
    m_viewer->browserWindow = browser;
    m_viewer->Navigate();
    ASSERT_TRUE(PumpUntilComplete());
    EXPECT_EQ(m_viewer->statusesSet,
              std::vector<LOADSTATUS>(
                  {LOADSTATUS_ONLOADING, LOADSTATUS_NORESPOND, LOADSTATUS_LOADINGCOMPLETE}));
    EXPECT_EQ(m_viewer->statusQueries, 1 + 7);
    EXPECT_EQ(m_viewer->windowQueries, 1);
}

TEST_F(WatchdogTest, UnknownBrowserWindowKeepsWatchingWithoutReset) {
    struct Case {
        const char* name;
        HRESULT result;
        bool nullWindow;
    } cases[] = {
        {"query fails", E_NOINTERFACE, false},
        {"null window", S_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_viewer->statusQueries = 0;
        m_viewer->windowQueries = 0;
        m_viewer->loadCompletes = 0;
        m_viewer->statusesSet.clear();
        m_viewer->browserWindow = c.nullWindow ? nullptr : m_window.Handle();
        m_viewer->browserWindowResult = c.result;
        // The second question gets an answer: the time-out, already past, ends the load at once.
        m_viewer->onWindowQuery = [&](int count) {
            if (count == 2) {
                m_viewer->browserWindow = m_window.Handle();
                m_viewer->browserWindowResult = S_OK;
            }
        };
        ASSERT_TRUE(m_watchdog.WaitUntilIdle());
        m_viewer->Navigate();
        ASSERT_TRUE(PumpUntilComplete());
        EXPECT_EQ(m_viewer->windowQueries, 2);
        EXPECT_EQ(m_viewer->statusQueries, 1 + 7 + 1);
        EXPECT_EQ(m_viewer->Status(), LOADSTATUS_LOADINGCOMPLETE);
    }
}

TEST_F(WatchdogTest, DisabledBrowserOrAncestorRestartsTheTimeout) {
    // Ratio 5, time-out 10: each round is three polls (elapsed 5, 10, 15).
    snapvue::SetLoadingTimeoutMs(10);
    HWND top = CreateWindowExW(0, L"SnapvueViewerHiddenWindow", L"", WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, m_viewer.Get());
    ASSERT_NE(top, nullptr);
    HWND middle = CreateWindowExW(0, L"SnapvueViewerHiddenWindow", L"", WS_CHILD, 0, 0, 10, 10, top,
                                  nullptr, nullptr, m_viewer.Get());
    HWND browser = CreateWindowExW(0, L"SnapvueViewerHiddenWindow", L"", WS_CHILD, 0, 0, 10, 10,
                                   middle, nullptr, nullptr, m_viewer.Get());
    ASSERT_NE(browser, nullptr);
    struct Case {
        const char* name;
        HWND disabled;
    } cases[] = {{"browser", browser}, {"parent", middle}, {"top-level", top}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_viewer->statusQueries = 0;
        m_viewer->windowQueries = 0;
        m_viewer->loadCompletes = 0;
        m_viewer->statusesSet.clear();
        m_viewer->browserWindow = browser;
        EnableWindow(c.disabled, FALSE);
        // The dialog closes while the watchdog asks the second time.
        m_viewer->onWindowQuery = [&](int count) {
            if (count == 2) EnableWindow(c.disabled, TRUE);
        };
        ASSERT_TRUE(m_watchdog.WaitUntilIdle());
        m_viewer->Navigate();
        ASSERT_TRUE(PumpUntilComplete());
        EXPECT_EQ(m_viewer->windowQueries, 2);
        EXPECT_EQ(m_viewer->statusQueries, 1 + 3 + 3);
        EXPECT_EQ(m_viewer->Status(), LOADSTATUS_LOADINGCOMPLETE);
    }
    m_viewer->onWindowQuery = nullptr;
    DestroyWindow(top);
}

TEST_F(WatchdogTest, HungViewerLeavesThePresetsAndEndsTheWatch) {
    snapvue::SetLoadingTimeoutMs(0x7FFFFFFF);  // a busy, answering viewer would be watched on
    // Set before: a poll sent while this thread pumps is answered, one sent while it does not
    // fails at once.
    DWORD previous = snapvue::SetHungThreshold(0);  // a plain wait counts as hung
    NavigateAndWaitForWatching();
    int queries = m_viewer->statusQueries;
    NamedEvent sleep(snapvue::kSleepEventNameFormat, m_watchdog.ThreadId());
    // Presets (not responding, not busy) make the watchdog end the watch and go idle at once,
    // well before a message time-out of 2000 ms would have passed.
    DWORD wait = WaitForSingleObject(sleep.Get(), 1900);
    snapvue::SetHungThreshold(previous);
    EXPECT_EQ(wait, WAIT_OBJECT_0);
    EXPECT_EQ(m_viewer->statusQueries, queries);  // nothing ran on the hung thread
    EXPECT_EQ(m_viewer->Status(), LOADSTATUS_NORESPOND);
    EXPECT_EQ(m_viewer->loadCompletes, 0);
}

TEST_F(WatchdogTest, NavigationHandshakeMakesItIdleUntilActivated) {
    snapvue::SetLoadingTimeoutMs(0x7FFFFFFF);
    NavigateAndWaitForWatching();
    NamedEvent sleep(snapvue::kSleepEventNameFormat, m_watchdog.ThreadId());
    NamedEvent activity(snapvue::kActivityEventNameFormat, m_watchdog.ThreadId());
    EXPECT_FALSE(sleep.IsSignalled());
    ASSERT_TRUE(m_watchdog.WaitUntilIdle());
    EXPECT_TRUE(sleep.IsSignalled());
    EXPECT_FALSE(activity.IsSignalled());

    // The next navigation is watched from the start again.
    m_viewer->statusesSet.clear();
    NavigateAndWaitForWatching();
    EXPECT_EQ(m_viewer->statusesSet,
              std::vector<LOADSTATUS>({LOADSTATUS_ONLOADING, LOADSTATUS_NORESPOND}));
    EXPECT_FALSE(sleep.IsSignalled());
}

TEST_F(WatchdogTest, HandshakeGivesUpAfterItsLimit) {
    snapvue::SetLoadingTimeoutMs(0x7FFFFFFF);
    NavigateAndWaitForWatching();
    // It is watching (SLEEP reset): with no time to wait the hand-shake gives up at once...
    EXPECT_FALSE(m_watchdog.WaitUntilIdle(0));
    // ...but has told it to stop watching, so it goes idle by itself.
    NamedEvent sleep(snapvue::kSleepEventNameFormat, m_watchdog.ThreadId());
    EXPECT_EQ(WaitForSingleObject(sleep.Get(), kSafetyMs), WAIT_OBJECT_0);
}

TEST_F(WatchdogTest, KillAloneEndsTheThreadPromptly) {
    struct Case {
        const char* name;
        bool watching;
    } cases[] = {{"idle", false}, {"watching", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snapvue::SetLoadingTimeoutMs(0x7FFFFFFF);
        if (c.watching) {
            NavigateAndWaitForWatching();
            snapvue::SetCheckRatioMs(600000);  // its next wait would last ten minutes
        }
        // Only KILL: neither ACT nor NAV is needed to wake it.
        NamedEvent kill(snapvue::kKillEventNameFormat, m_watchdog.ThreadId());
        ASSERT_TRUE(SetEvent(kill.Get()));
        HANDLE thread = m_watchdog.ThreadHandle();
        ASSERT_EQ(snapvue::WaitPumpingMessages(1, &thread, kSafetyMs, QS_ALLINPUT, nullptr),
                  WAIT_OBJECT_0);
        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(m_watchdog.Stop());
        EXPECT_EQ(m_watchdog.ThreadHandle(), nullptr);
        snapvue::SetCheckRatioMs(5);
        ASSERT_TRUE(m_watchdog.Start(m_window.Handle()));
    }
}

TEST_F(WatchdogTest, StopWhileWatchingAndWindowGoneEndTheThread) {
    snapvue::SetLoadingTimeoutMs(0x7FFFFFFF);
    NavigateAndWaitForWatching();
    EXPECT_TRUE(m_watchdog.Stop());
    EXPECT_EQ(m_watchdog.ThreadId(), 0u);
    m_watchdog.Activate();  // not running: nothing happens
    m_watchdog.Deactivate();
    EXPECT_TRUE(m_watchdog.WaitUntilIdle());

    // A watchdog whose window is gone ends when it is activated.
    ASSERT_TRUE(m_watchdog.Start(m_window.Handle()));
    m_window.Destroy();
    m_watchdog.Activate();
    HANDLE thread = m_watchdog.ThreadHandle();
    ASSERT_EQ(snapvue::WaitPumpingMessages(1, &thread, kSafetyMs, QS_ALLINPUT, nullptr),
              WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
}

}  // namespace
