/*
 * Tests the message-pumping waits: each returns a wait result and, through an optional stop
 * out-parameter, reports which message ended the wait. WM_TIMER is reported for a timeout, and a
 * WM_QUIT that ends a wait is posted again. CountingWindow is a message-only window whose
 * procedure counts messages from WM_USER up and answers with twice wParam, so both dispatch and
 * replies to sent messages can be checked. The tests share one thread's queue, so each test
 * removes the messages it leaves behind.
 */
#include "host/message_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/names.h"
#include "platform/win/windows.h"

namespace {

using snapvue::SleepPumpingMessages;
using snapvue::WaitPumpingMessages;

// Upper bound, in milliseconds, so a wait that should end on a message or an event cannot hang the
// run if that never comes.
constexpr DWORD kSafetyNetMs = 20000;

TEST(SleepPumpingMessages, ZeroReturnsTimerMessageAtOnce) {
    EXPECT_EQ(SleepPumpingMessages(0), static_cast<UINT>(WM_TIMER));
    // 275 is WM_TIMER's value, so this pins the raw number as well as the constant.
    EXPECT_EQ(SleepPumpingMessages(0), 275u);
}

TEST(WaitPumpingMessages, TimeOutReportsTimerAsStopMessage) {
    // stop starts at a value the wait would not report, so the check below shows the wait really
    // wrote it.
    UINT stop = WM_USER + 7;
    EXPECT_EQ(WaitPumpingMessages(0, nullptr, 20, QS_ALLINPUT, &stop), WAIT_TIMEOUT);
    EXPECT_EQ(stop, static_cast<UINT>(WM_TIMER));
}

TEST(WaitPumpingMessages, QuitEndsTheWaitAndIsPostedAgain) {
    PostQuitMessage(3);
    UINT stop = WM_USER + 7;
    EXPECT_EQ(WaitPumpingMessages(0, nullptr, kSafetyNetMs, QS_ALLINPUT, &stop), WAIT_OBJECT_0);
    EXPECT_EQ(stop, static_cast<UINT>(WM_QUIT));
    // Taking the reposted WM_QUIT off the queue both checks that it was reposted and keeps it from
    // ending a later test's pump.
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

// A window that counts what it is sent and posted.
struct CountingWindow {
    // Static because the procedure is a plain function with no instance; tests reset it before
    // posting.
    static inline std::atomic<int> dispatched{0};
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message >= WM_USER) {
            ++dispatched;
            // Doubling wParam makes replies checkable: sending 21 must answer 42.
            return static_cast<LRESULT>(w) * 2;
        }
        return DefWindowProcW(window, message, w, l);
    }
    CountingWindow() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = L"SnapvueCountingWindow";
        // The result is ignored, so when a later test registers the class again the failure does
        // no harm: the class already exists for CreateWindowExW.
        RegisterClassExW(&windowClass);
        handle = CreateWindowExW(0, L"SnapvueCountingWindow", L"", 0, 0, 0, 10, 10, HWND_MESSAGE,
                                 nullptr, nullptr, nullptr);
    }
    ~CountingWindow() { DestroyWindow(handle); }
    HWND handle;
};

TEST(WaitPumpingMessages, DispatchesUntilTheStopMessage) {
    CountingWindow window;
    ASSERT_NE(window.handle, nullptr);
    // The counter is shared by every CountingWindow and every test.
    CountingWindow::dispatched = 0;
    PostMessageW(window.handle, WM_USER + 1, 0, 0);
    PostMessageW(window.handle, WM_USER + 2, 0, 0);
    PostMessageW(window.handle, WM_USER + 9, 0, 0);  // the stop message, not dispatched
    PostMessageW(window.handle, WM_USER + 3, 0, 0);  // left in the queue
    // As input, stop names the message that ends the pump. Here WM_USER+1 and +2 are dispatched
    // (count 2), +9 is taken without dispatch, and +3 stays queued.
    UINT stop = WM_USER + 9;
    EXPECT_EQ(WaitPumpingMessages(0, nullptr, kSafetyNetMs, QS_ALLINPUT, &stop), WAIT_OBJECT_0);
    EXPECT_EQ(stop, static_cast<UINT>(WM_USER + 9));
    EXPECT_EQ(CountingWindow::dispatched.load(), 2);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 3));
}

TEST(WaitPumpingMessages, AnswersSentMessagesWhileWaitingForAHandle) {
    CountingWindow window;
    ASSERT_NE(window.handle, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD_PTR answer = 0;
    LRESULT sent = 0;
    std::thread other([&] {
        // Runs on the waiting thread, since that thread pumps while it waits.
        sent = SendMessageTimeoutW(window.handle, WM_USER + 4, 21, 0, SMTO_ABORTIFHUNG,
                                   kSafetyNetMs, &answer);
        SetEvent(done);
    });
    // The window belongs to this thread, so the other thread's SendMessageTimeoutW is answered
    // only while this wait pumps; otherwise the event would not be set until the safety net ran
    // out. A null stop pointer is accepted.
    EXPECT_EQ(WaitPumpingMessages(1, &done, kSafetyNetMs, QS_ALLINPUT, nullptr), WAIT_OBJECT_0);
    other.join();
    EXPECT_NE(sent, 0);
    EXPECT_EQ(answer, 42u);
    CloseHandle(done);
}

TEST(EventNames, FormatTheThreadIdentifier) {
    // Each name is the decimal thread identifier followed by a suffix, for example 1234 gives
    // "1234_ACT".
    EXPECT_EQ(snapvue::FormatEventName(snapvue::kActivityEventNameFormat, 1234), L"1234_ACT");
    EXPECT_EQ(snapvue::FormatEventName(snapvue::kSleepEventNameFormat, 7), L"7_SLEEP");
    EXPECT_EQ(snapvue::FormatEventName(snapvue::kNavigationEventNameFormat, 7), L"7_NAV");
    EXPECT_EQ(snapvue::FormatEventName(snapvue::kKillEventNameFormat, 7), L"7_KILL");
}

}  // namespace
