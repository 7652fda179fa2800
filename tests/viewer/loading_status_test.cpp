/*
 * Tests LoadingStatusHolder, which stores a LOADSTATUS starting at ONLOADING, rejects values
 * outside the enum, reports each LOADINGCOMPLETE to a LoadingStatusHost, and forwards busy-state
 * and browser-window questions to that host. FakeHost records every host call and the thread it
 * ran on, and can read the status back through the holder from inside SetLoadComplete.
 * StatusObject wraps a holder in a dispatch COM object so its members can be reached by name
 * through IDispatch. HiddenWindowTest drives the same object through window messages sent from a
 * worker thread while the window's own thread pumps. Each test builds its own host and holder.
 */
#include "viewer/loading_status_holder.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/message_wait.h"
#include "platform/base/utf8.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "viewer/hidden_window.h"

namespace {

using snapvue::ComPtr;
using snapvue::LoadingStatusHolder;

// The viewer's part: the load-complete transition and the hosted browser.
struct FakeHost : snapvue::LoadingStatusHost {
    int loadCompleteCalls = 0;
    // Starts at ONLOADING, so a later LOADINGCOMPLETE here can only come from a read made inside
    // SetLoadComplete.
    LOADSTATUS statusSeenInLoadComplete = LOADSTATUS_ONLOADING;
    // Set only after the holder exists, because the holder is built from the host; left null,
    // SetLoadComplete reads nothing back.
    LoadingStatusHolder* holder = nullptr;
    LONG busy = 0;
    HRESULT busyResult = S_OK;
    HWND window = nullptr;
    HRESULT windowResult = S_OK;
    // Thread id of the latest host call, so the hidden-window tests can check that calls ran on
    // the window's thread and not on the sender's.
    DWORD callingThread = 0;

    void SetLoadComplete(bool complete) override {
        EXPECT_TRUE(complete);
        ++loadCompleteCalls;
        callingThread = GetCurrentThreadId();
        // Reading back from inside the callback shows that the new status is stored before the
        // host is told, and that the holder's lock is not held during the call.
        if (holder != nullptr) holder->GetLoadingStatus(&statusSeenInLoadComplete);
    }
    HRESULT BrowserBusyState(LONG* state) override {
        EXPECT_EQ(*state, 0);  // written before the host is asked
        callingThread = GetCurrentThreadId();
        *state = busy;
        // The value is written even on failure, so the failing cases show that the holder discards
        // it and reports 0.
        return busyResult;
    }
    HRESULT BrowserWindow(HWND* result) override {
        callingThread = GetCurrentThreadId();
        *result = window;
        return windowResult;
    }
};

// A viewer's ILoadingStatus forwarding to the holder, as the viewer does.
class StatusObject : public snapvue::DispatchImpl<ILoadingStatus> {
public:
    // The holder is a member, so it lives exactly as long as the COM object.
    explicit StatusObject(snapvue::LoadingStatusHost* host) : m_holder(host) {}
    HRESULT STDMETHODCALLTYPE GetLoadingStatus(LOADSTATUS* newStatus) override {
        return m_holder.GetLoadingStatus(newStatus);
    }
    HRESULT STDMETHODCALLTYPE SetLoadingStatus(LOADSTATUS newStatus) override {
        return m_holder.SetLoadingStatus(newStatus);
    }
    HRESULT STDMETHODCALLTYPE GetBrowserBusyState(LONG* state) override {
        return m_holder.GetBrowserBusyState(state);
    }
    HRESULT STDMETHODCALLTYPE GetBrowserHWND(LONG* state) override {
        return m_holder.GetBrowserHWND(state);
    }
    // Lets fixtures point host.holder at the inner holder and set the status without going through
    // COM.
    LoadingStatusHolder& Holder() { return m_holder; }

private:
    LoadingStatusHolder m_holder;
};

TEST(LoadingStatusHolder, StartsLoadingAndRejectsNullOutputs) {
    FakeHost host;
    LoadingStatusHolder holder(&host);
    // Preset to a value other than the initial one, so the check proves GetLoadingStatus wrote its
    // output.
    LOADSTATUS status = LOADSTATUS_LOADINGCOMPLETE;
    EXPECT_EQ(holder.GetLoadingStatus(&status), S_OK);
    EXPECT_EQ(status, LOADSTATUS_ONLOADING);
    EXPECT_EQ(holder.GetLoadingStatus(nullptr), E_POINTER);
    EXPECT_EQ(holder.GetBrowserBusyState(nullptr), E_POINTER);
    EXPECT_EQ(holder.GetBrowserHWND(nullptr), E_POINTER);
}

TEST(LoadingStatusHolder, OnlyCompleteTriggersTheLoadCompleteTransition) {
    struct Case {
        LOADSTATUS value;
        int loadCompleteCalls;
    } cases[] = {
        {LOADSTATUS_ONLOADING, 0},
        {LOADSTATUS_NORESPOND, 0},
        {LOADSTATUS_LOADINGCOMPLETE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FakeHost host;
        LoadingStatusHolder holder(&host);
        // With holder set, every SetLoadComplete call also exercises the read-back path.
        host.holder = &holder;
        EXPECT_EQ(holder.SetLoadingStatus(c.value), S_OK);
        LOADSTATUS status = LOADSTATUS_ONLOADING;
        holder.GetLoadingStatus(&status);
        EXPECT_EQ(status, c.value);
        // Only LOADINGCOMPLETE reaches the host; the other two valid values are stored silently.
        EXPECT_EQ(host.loadCompleteCalls, c.loadCompleteCalls);
    }
}

TEST(LoadingStatusHolder, LoadCompleteSeesTheNewStatusWithTheLockLeft) {
    FakeHost host;
    LoadingStatusHolder holder(&host);
    host.holder = &holder;
    // Each completion is reported; the viewer's transition itself ignores repeats.
    ASSERT_EQ(holder.SetLoadingStatus(LOADSTATUS_LOADINGCOMPLETE), S_OK);
    // The same value is set twice; the holder reports both, so there is no change detection on
    // this side.
    ASSERT_EQ(holder.SetLoadingStatus(LOADSTATUS_LOADINGCOMPLETE), S_OK);
    EXPECT_EQ(host.loadCompleteCalls, 2);
    EXPECT_EQ(host.statusSeenInLoadComplete, LOADSTATUS_LOADINGCOMPLETE);
}

TEST(LoadingStatusHolder, RejectedValueLeavesTheStatus) {
    FakeHost host;
    LoadingStatusHolder holder(&host);
    holder.SetLoadingStatus(LOADSTATUS_NORESPOND);
    // The dispatch test shows 2 is LOADINGCOMPLETE; 3, -1 and the largest LONG all lie outside the
    // accepted values.
    for (LONG bad : {3L, -1L, 0x7FFFFFFFL}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(holder.SetLoadingStatus(static_cast<LOADSTATUS>(bad)), E_INVALIDARG);
        LOADSTATUS status = LOADSTATUS_ONLOADING;
        holder.GetLoadingStatus(&status);
        EXPECT_EQ(status, LOADSTATUS_NORESPOND);
    }
    EXPECT_EQ(host.loadCompleteCalls, 0);
}

TEST(LoadingStatusHolder, BrowserQuestionsGoToTheHost) {
    // The holder returns the handle's value as a LONG, so the expected window in the passing cases
    // is 0x1234.
    HWND fakeWindow = LongToHandle(0x1234);
    struct Case {
        const char* name;
        LONG busy;
        HRESULT busyResult;
        HRESULT windowResult;
        HRESULT expectedBusyHr;
        LONG expectedBusy;
        HRESULT expectedWindowHr;
        LONG expectedWindow;
    } cases[] = {
        {"idle", 0, S_OK, S_OK, S_OK, 0, S_OK, 0x1234},
        {"busy", 1, S_OK, S_OK, S_OK, 1, S_OK, 0x1234},
        {"no browser", 1, E_FAIL, E_NOINTERFACE, E_FAIL, 0, E_NOINTERFACE, 0},
    };
    // In "no browser" the fake writes busy 1 and the window handle before failing, yet the holder
    // outputs 0 and passes the host's HRESULT through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.busy = c.busy;
        host.busyResult = c.busyResult;
        host.window = fakeWindow;
        host.windowResult = c.windowResult;
        LoadingStatusHolder holder(&host);
        // Preset to -7 so that a written 0 can be told apart from an untouched output.
        LONG busy = -7;
        EXPECT_EQ(holder.GetBrowserBusyState(&busy), c.expectedBusyHr);
        EXPECT_EQ(busy, c.expectedBusy);
        LONG window = -7;
        EXPECT_EQ(holder.GetBrowserHWND(&window), c.expectedWindowHr);
        EXPECT_EQ(window, c.expectedWindow);
    }
}

TEST(LoadingStatusHolder, StatusIsSharedSafelyBetweenThreads) {
    // No host, so the writes never call back and only the status itself is shared.
    LoadingStatusHolder holder(nullptr);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            holder.SetLoadingStatus(i % 2 == 0 ? LOADSTATUS_NORESPOND : LOADSTATUS_ONLOADING);
        }
    });
    int invalid = 0;
    for (int i = 0; i < 2000; ++i) {
        LOADSTATUS status = LOADSTATUS_LOADINGCOMPLETE;
        holder.GetLoadingStatus(&status);
        // Any value but the two being written counts as a bad read, including the preset, which
        // only survives if GetLoadingStatus wrote nothing.
        if (status != LOADSTATUS_NORESPOND && status != LOADSTATUS_ONLOADING) ++invalid;
    }
    writer.join();
    EXPECT_EQ(invalid, 0);
    LOADSTATUS last = LOADSTATUS_LOADINGCOMPLETE;
    holder.GetLoadingStatus(&last);
    // The last iteration is i = 1999, which is odd, so the last value written is ONLOADING.
    EXPECT_EQ(last, LOADSTATUS_ONLOADING);
}

TEST(LoadingStatusHolder, WithoutHostBrowserQuestionsFail) {
    LoadingStatusHolder holder(nullptr);
    LONG value = -7;
    // Without a host, both questions fail with E_FAIL and still zero their output; setting
    // LOADINGCOMPLETE succeeds with no one to notify.
    EXPECT_EQ(holder.GetBrowserBusyState(&value), E_FAIL);
    EXPECT_EQ(value, 0);
    value = -7;
    EXPECT_EQ(holder.GetBrowserHWND(&value), E_FAIL);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(holder.SetLoadingStatus(LOADSTATUS_LOADINGCOMPLETE), S_OK);
}

TEST(LoadingStatusDispatch, MembersAreReachableByName) {
    FakeHost host;
    ComPtr<StatusObject> object = snapvue::MakeComObject<StatusObject>(&host);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(object.As(&dispatch), S_OK);

    // The argument is passed as a Variant holding LONG 2, and the single load-complete call that
    // follows shows it arrived as LOADINGCOMPLETE.
    ASSERT_EQ(snapvue::InvokeByName(dispatch.Get(), L"SetLoadingStatus", DISPATCH_METHOD,
                                    {snapvue::Variant(LONG{2})}),
              S_OK);
    EXPECT_EQ(host.loadCompleteCalls, 1);

    snapvue::Variant status;
    ASSERT_EQ(
        snapvue::InvokeByName(dispatch.Get(), L"GetLoadingStatus", DISPATCH_METHOD, {}, &status),
        S_OK);
    // The status comes back through IDispatch as a VT_I4.
    EXPECT_EQ(status.vt, VT_I4);
    EXPECT_EQ(status.lVal, LOADSTATUS_LOADINGCOMPLETE);

    // Changed after the object exists: the holder asks the host on each call rather than keeping a
    // copy.
    host.busy = 1;
    snapvue::Variant busy;
    ASSERT_EQ(
        snapvue::InvokeByName(dispatch.Get(), L"GetBrowserBusyState", DISPATCH_METHOD, {}, &busy),
        S_OK);
    EXPECT_EQ(busy.lVal, 1);

    DISPID dispid = 0;
    for (auto name :
         {L"GetLoadingStatus", L"SetLoadingStatus", L"GetBrowserBusyState", L"GetBrowserHWND"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(name));
        EXPECT_EQ(snapvue::GetDispId(dispatch.Get(), name, &dispid), S_OK);
    }
}

// The hidden window answers on the thread that created it, while that thread pumps.
class HiddenWindowTest : public ::testing::Test {
protected:
    // Order matters: the object must exist before host.holder can point into it, and the window is
    // created around that object.
    void SetUp() override {
        m_object = snapvue::MakeComObject<StatusObject>(&m_host);
        m_host.holder = &m_object->Holder();
        ASSERT_TRUE(m_window.Create(m_object.Get()));
    }

    // Sends from another thread as the watchdog does, pumping here until it is done.
    bool SendFromWorker(UINT message, WPARAM wParam, DWORD_PTR* result) {
        // A manual-reset event, initially unset, that the worker sets once its send has returned.
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        LRESULT sent = 0;
        std::thread worker([&] {
            // The window belongs to this thread, so the send only completes while this thread is
            // pumping; a plain join here would block until the 2-second timeout.
            sent = SendMessageTimeoutW(m_window.Handle(), message, wParam, 0, SMTO_ABORTIFHUNG,
                                       2000, result);
            SetEvent(done);
        });
        // Waits up to 10 seconds for the event, dispatching incoming sent messages so the window
        // can answer.
        DWORD wait = snapvue::WaitPumpingMessages(1, &done, 10000, QS_ALLINPUT, nullptr);
        worker.join();
        CloseHandle(done);
        EXPECT_EQ(wait, WAIT_OBJECT_0);
        return sent != 0;
    }

    FakeHost m_host;
    ComPtr<StatusObject> m_object;
    snapvue::HiddenWindow m_window;
};

TEST_F(HiddenWindowTest, IsMessageOnlyAndCreatedOnce) {
    EXPECT_TRUE(IsWindow(m_window.Handle()));
    EXPECT_EQ(GetParent(m_window.Handle()), nullptr);
    EXPECT_FALSE(IsWindowVisible(m_window.Handle()));
    EXPECT_EQ(GetWindowThreadProcessId(m_window.Handle(), nullptr), GetCurrentThreadId());
    // A second Create on a live window fails, and Create with a null object fails and leaves the
    // handle null.
    EXPECT_FALSE(m_window.Create(m_object.Get()));
    snapvue::HiddenWindow other;
    EXPECT_FALSE(other.Create(nullptr));
    EXPECT_EQ(other.Handle(), nullptr);
    HWND handle = m_window.Handle();
    m_window.Destroy();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(m_window.Handle(), nullptr);
}

TEST_F(HiddenWindowTest, AnswersTheFourMessagesOnItsThread) {
    m_host.busy = 1;
    // Expected back as the raw result of kWmGetBrowserHwnd.
    m_host.window = LongToHandle(0x4321);
    m_object->Holder().SetLoadingStatus(LOADSTATUS_NORESPOND);
    struct Case {
        UINT message;
        WPARAM wParam;
        DWORD_PTR result;
    } cases[] = {
        {snapvue::kWmGetLoadingStatus, 0, LOADSTATUS_NORESPOND},
        {snapvue::kWmGetBrowserBusyState, 0, 1},
        {snapvue::kWmGetBrowserHwnd, 0, 0x4321},
        {snapvue::kWmSetLoadingStatus, LOADSTATUS_LOADINGCOMPLETE, 0},
        {snapvue::kWmGetLoadingStatus, 0, LOADSTATUS_LOADINGCOMPLETE},
    };
    // The cases run in order: the set message carries the new status in wParam and answers 0, so
    // the following get sees LOADINGCOMPLETE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message - WM_USER);
        // 0xDEAD is preset so the check proves the reply was written.
        DWORD_PTR result = 0xDEAD;
        ASSERT_TRUE(SendFromWorker(c.message, c.wParam, &result));
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(m_host.loadCompleteCalls, 1);
    // The last host call ran on the window's thread, not on the worker that sent the message.
    EXPECT_EQ(m_host.callingThread, GetCurrentThreadId());
}

TEST_F(HiddenWindowTest, FailingBrowserAnswersZero) {
    m_host.busy = 1;
    m_host.busyResult = E_FAIL;
    m_host.window = LongToHandle(0x4321);
    m_host.windowResult = E_NOINTERFACE;
    for (UINT message : {snapvue::kWmGetBrowserBusyState, snapvue::kWmGetBrowserHwnd}) {
        SCOPED_TRACE(message - WM_USER);
        DWORD_PTR result = 0xDEAD;
        ASSERT_TRUE(SendFromWorker(message, 0, &result));
        // Both answers are 0, even though the fake wrote 1 and 0x4321 before failing.
        EXPECT_EQ(result, 0u);
    }
}

TEST_F(HiddenWindowTest, HungOwnerLeavesThePresets) {
    // The previous threshold is returned so it can be restored after the send.
    DWORD previous = snapvue::SetHungThreshold(0);  // not waiting for messages = hung
    DWORD_PTR result = 0xBEEF;
    LRESULT sent = 1;
    DWORD error = 0;
    std::thread worker([&] {
        sent = SendMessageTimeoutW(m_window.Handle(), snapvue::kWmSetLoadingStatus,
                                   LOADSTATUS_LOADINGCOMPLETE, 0, SMTO_ABORTIFHUNG, 2000, &result);
        error = GetLastError();
    });
    worker.join();  // a plain wait: this thread does not look at its queue
    snapvue::SetHungThreshold(previous);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
    // When the send is abandoned, SendMessageTimeoutW leaves the result untouched.
    EXPECT_EQ(result, 0xBEEFu);
    // The withdrawn message never runs, not even when this thread pumps again.
    snapvue::SleepPumpingMessages(0);
    LOADSTATUS status = LOADSTATUS_NORESPOND;
    m_object->Holder().GetLoadingStatus(&status);
    // The status is still the initial ONLOADING, so the withdrawn set never reached the holder.
    EXPECT_EQ(status, LOADSTATUS_ONLOADING);
    EXPECT_EQ(m_host.loadCompleteCalls, 0);
}

}  // namespace
