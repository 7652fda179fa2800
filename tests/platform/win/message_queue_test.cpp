/*
 * Checks how a thread's message queue behaves: sends across threads with and without time-outs,
 * the order and filtering of posted messages and WM_QUIT, timers, what wakes
 * MsgWaitForMultipleObjects, and registered message numbers. WindowThread gives a test a worker
 * that owns a recording window and then runs a body the test supplies. Its constructor returns
 * once the window exists, and its destructor joins. A body that pumps must therefore be stopped,
 * usually by posting kQuit, before its block ends. Handlers go in through CurrentHandler, and the
 * window log records the thread that handled each message.
 */
#include "platform/win/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/sync.h"
#include "platform/win/wait.h"
#include "tests/platform/win/window_test_support.h"

namespace {

using snapvue::test::CurrentHandler;
using snapvue::test::Log;
using snapvue::test::WindowTest;

constexpr UINT kAsk = WM_USER + 1;   // answered with wParam * 2
constexpr UINT kQuit = WM_USER + 9;  // makes the receiving thread's loop end
constexpr DWORD kLong = 20000;       // safety net only

// A manual-reset event that starts unsignalled. Wait is true only if the event is signalled within
// ms, which defaults to kLong.
struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
    void Set() { SetEvent(handle); }
    bool Wait(DWORD ms = kLong) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
};

// Answers kAsk with twice wParam; for example 21 gives 42. It quits the receiving thread's loop on
// kQuit and returns nullopt for anything else.
std::optional<LRESULT> Answer(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == kAsk) return static_cast<LRESULT>(wParam * 2);
    if (message == kQuit) {
        PostQuitMessage(0);
        return 0;
    }
    return std::nullopt;
}

// Stops when GetMessageW returns 0 for WM_QUIT or -1 on error.
void PumpUntilQuit() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

// A thread that owns a recording window; what it does after creating it is up to the test.
class WindowThread {
public:
    // The body is copied into the thread. It may capture test locals by reference, because the
    // destructor joins before locals declared earlier in the test go away.
    template <class Body>
    explicit WindowThread(Body body) {
        m_thread = std::thread([this, body] {
            m_hwnd = CreateWindowExW(0, snapvue::test::kRecordingClass, L"", 0, 0, 0, 10, 10,
                                     nullptr, nullptr, nullptr, nullptr);
            // Signalled after the window exists, so Hwnd() is valid once the constructor returns.
            // The body runs only after that.
            m_ready.Set();
            body(m_hwnd);
        });
        m_ready.Wait();
    }
    ~WindowThread() { m_thread.join(); }
    HWND Hwnd() const { return m_hwnd; }

private:
    Event m_ready;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
};

// The worker blocks on an event without pumping. The 50 ms send fails with ERROR_TIMEOUT and
// leaves result at 123. The worker then peeks, and the log shows kAsk never ran: a timed-out send
// is withdrawn, not left queued.
TEST_F(WindowTest, SendTimesOutAgainstAThreadThatDoesNotPumpAndIsWithdrawn) {
    CurrentHandler() = Answer;
    Event release, pumped;
    {
        WindowThread worker([&](HWND) {
            release.Wait();  // not pumping: a sent message cannot run here
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // would run it if still queued
            pumped.Set();
        });
        DWORD_PTR result = 123;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeoutW(worker.Hwnd(), kAsk, 5, 0, SMTO_NORMAL, 50, &result), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        EXPECT_EQ(result, 123u);
        release.Set();
        ASSERT_TRUE(pumped.Wait());
        EXPECT_FALSE(Log().Saw(kAsk));
    }
    // The thread ended: its window went with it.
}

// A send to a thread in MsgWaitForMultipleObjects is answered on that thread, with InSendMessage
// true there and false on the sender: 21 gives 42 and 4 gives 8. After the worker ends, its window
// is gone, so a send to the stale handle returns 0 with ERROR_INVALID_WINDOW_HANDLE.
TEST_F(WindowTest, SendIsAnsweredByAThreadInMsgWait) {
    std::atomic<BOOL> inSend{FALSE};
    CurrentHandler() = [&](HWND hwnd, UINT message, WPARAM wParam,
                           LPARAM lParam) -> std::optional<LRESULT> {
        if (message == kAsk) inSend = InSendMessage();
        return Answer(hwnd, message, wParam, lParam);
    };
    Event stop;
    HWND hwnd = nullptr;
    DWORD workerId = 0;
    {
        WindowThread worker([&](HWND) {
            workerId = GetCurrentThreadId();
            // The mask leaves out sent messages: they run inside the wait anyway.
            while (MsgWaitForMultipleObjects(1, &stop.handle, FALSE, INFINITE, QS_TIMER) !=
                   WAIT_OBJECT_0) {
            }
        });
        hwnd = worker.Hwnd();
        DWORD_PTR result = 0;
        EXPECT_EQ(SendMessageTimeoutW(hwnd, kAsk, 21, 0, SMTO_NORMAL, kLong, &result), 1);
        EXPECT_EQ(result, 42u);
        EXPECT_EQ(SendMessageW(hwnd, kAsk, 4, 0), 8);
        EXPECT_TRUE(inSend);
        EXPECT_FALSE(InSendMessage());
        auto entries = Log().Entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().threadId, workerId);
        stop.Set();
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SendMessageW(hwnd, kAsk, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A threshold of 0 makes any thread not waiting for messages count as hung. SMTO_ABORTIFHUNG then
// fails at once with ERROR_TIMEOUT instead of after kLong. With the threshold restored and the
// worker having just peeked, the send is answered, 3 giving 6. The log holds one kAsk, so the
// aborted send never ran.
TEST_F(WindowTest, AbortIfHungFailsAtOnceAgainstAHungThread) {
    CurrentHandler() = Answer;
    Event release, polled;
    DWORD previous = snapvue::SetHungThreshold(0);  // not waiting for messages = hung
    {
        WindowThread worker([&](HWND) {
            release.Wait();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            polled.Set();
            PumpUntilQuit();
        });
        ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        EXPECT_EQ(SendMessageTimeoutW(worker.Hwnd(), kAsk, 1, 0, SMTO_ABORTIFHUNG, kLong, &result),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        // kLong / 2 is ten seconds, well short of the full time-out.
        EXPECT_LT(GetTickCount64() - start, kLong / 2);  // did not wait for the time-out

        // With the normal threshold a thread that looked at its queue just now is not hung.
        snapvue::SetHungThreshold(previous);
        release.Set();
        ASSERT_TRUE(polled.Wait());
        EXPECT_EQ(SendMessageTimeoutW(worker.Hwnd(), kAsk, 3, 0, SMTO_ABORTIFHUNG, kLong, &result),
                  1);
        EXPECT_EQ(result, 6u);
        EXPECT_EQ(Log().Select({kAsk}).size(), 1u);  // the aborted one never ran
        PostMessageW(worker.Hwnd(), kQuit, 0, 0);
    }
}

// The worker handles WM_USER + 2 by sending WM_USER + 3 to the main thread's window. The main
// thread answers that while blocked in its own send, so the worker returns 10 + 1 = 11. The one
// CurrentHandler serves both threads' windows.
TEST_F(WindowTest, ThreadsSendingToEachOtherDoNotDeadlock) {
    HWND mine = Create();
    // Atomic because the worker thread reads it inside its handler.
    std::atomic<HWND> partner{mine};
    CurrentHandler() = [&](HWND hwnd, UINT message, WPARAM wParam,
                           LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_USER + 2) return SendMessageW(partner.load(), WM_USER + 3, 0, 0) + 1;
        if (message == WM_USER + 3) return 10;
        return Answer(hwnd, message, wParam, lParam);
    };
    {
        WindowThread worker([](HWND) { PumpUntilQuit(); });
        // Main sends to the worker, whose handler sends back to main while main waits.
        EXPECT_EQ(SendMessageW(worker.Hwnd(), WM_USER + 2, 0, 0), 11);
        PostMessageW(worker.Hwnd(), kQuit, 0, 0);
    }
    DestroyWindow(mine);
}

// A third thread sends while the owner destroys the window. The send fails with
// ERROR_INVALID_WINDOW_HANDLE, and kAsk never runs. sent starts at 1, so the check for 0 passes
// only if the send really returned 0.
TEST_F(WindowTest, WindowDestroyedWhileSendWaitsFailsTheSend) {
    CurrentHandler() = Answer;
    Event go;
    DWORD_PTR result = 0;
    LRESULT sent = 1;
    DWORD error = 0;
    {
        WindowThread worker([&](HWND hwnd) {
            go.Wait();
            DestroyWindow(hwnd);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        });
        std::thread sender([&] {
            sent = SendMessageTimeoutW(worker.Hwnd(), kAsk, 1, 0, SMTO_NORMAL, kLong, &result);
            error = GetLastError();
        });
        Sleep(20);  // most likely the message is queued by now; the outcome is the same if not
        go.Set();
        sender.join();
    }
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(Log().Saw(kAsk));
}

// Posted messages come out before WM_QUIT, even one posted after the PostQuitMessage: WM_USER + 1
// arrives second. GetMessageW returns FALSE for WM_QUIT, and the quit message is not left queued.
TEST(MessageQueue, QuitComesAfterPostedMessages) {
    // A null window posts to the current thread, and the message comes back with a null hwnd.
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 1, 2));
    PostQuitMessage(3);
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 1);
    // WM_QUIT ignores the range filter.
    EXPECT_EQ(GetMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 6), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // A peek, unlike GetMessageW, reports WM_QUIT as a message.
    PostQuitMessage(4);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A null MSG pointer or an unknown window filter gives -1, which is why the pump loops here
    // test for > 0.
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// Each case posts one message to a, one to b and one to the thread, in that order. A window filter
// takes only that window's message, and a range filter narrows further. A filter whose range
// excludes a's message finds nothing. With no filter, the oldest message, a's, comes out. The
// queue is drained after every case.
TEST_F(WindowTest, PeekFiltersByWindowAndRange) {
    HWND a = Create();
    HWND b = Create();
    // A handle of -1 as the filter selects only messages posted with no window, as its case shows.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    struct Case {
        HWND filter;
        UINT min, max;
        HWND expectedWindow;
        UINT expected;  // 0: nothing
    } cases[] = {
        {b, 0, 0, b, WM_USER + 2},
        {nullptr, WM_USER + 3, WM_USER + 3, nullptr, WM_USER + 3},
        {threadOnly, 0, 0, nullptr, WM_USER + 3},
        {a, WM_USER + 2, WM_USER + 9, nullptr, 0},
        {nullptr, 0, 0, a, WM_USER + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 0, 0));
        ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 0, 0));
        ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 0, 0));
        MSG msg{};
        // Looking without removing changes nothing.
        BOOL peeked = PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(peeked != FALSE, c.expected != 0);
        EXPECT_EQ(PeekMessageW(&msg, c.filter, c.min, c.max, PM_REMOVE) != FALSE, c.expected != 0);
        if (c.expected != 0) {
            EXPECT_EQ(msg.message, c.expected);
            EXPECT_EQ(msg.hwnd, c.expectedWindow);
        }
        // Drains what the case left, so the next case sees exactly its own three posts.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    DestroyWindow(a);
    DestroyWindow(b);
}

// After destruction, posting and sending fail with ERROR_INVALID_WINDOW_HANDLE. The message posted
// earlier stays queued, and dispatching it returns 0 and reaches no handler.
TEST_F(WindowTest, PostingToADestroyedWindowFails) {
    HWND hwnd = Create();
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
    DestroyWindow(hwnd);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // The message posted before stays queued; dispatching it reaches nobody.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    Log().Clear();
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_TRUE(Log().Entries().empty());
}

// Set before the thread timer's message is dispatched, so CountTimer counts only that timer.
std::atomic<int> g_timerCalls{0};
UINT_PTR g_timerId = 0;
void CALLBACK CountTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER && id == g_timerId) ++g_timerCalls;
}

// A window timer returns its own id, 7. GetMessageW waits until it is due. KillTimer succeeds
// once, then fails, and afterwards no WM_TIMER is pending. A thread timer with a procedure runs
// when DispatchMessageW handles its message. After DestroyWindow no timer message appears, and
// SetTimer on the dead handle returns 0.
TEST_F(WindowTest, TimersFireAfterPostedMessagesAndStopWhenKilled) {
    HWND hwnd = Create();
    EXPECT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);  // waits for the timer
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 7u);
    DispatchMessageW(&msg);
    EXPECT_TRUE(Log().Saw(WM_TIMER));

    Sleep(30);  // due again; a posted message still comes first
    PostMessageW(hwnd, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);

    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    Sleep(30);
    // Thirty milliseconds pass with no WM_TIMER, so the killed timer left nothing pending.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A thread timer with a procedure: DispatchMessageW calls it.
    g_timerCalls = 0;
    g_timerId = SetTimer(nullptr, 0, 10, CountTimer);
    ASSERT_NE(g_timerId, 0u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, nullptr);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_timerCalls.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, g_timerId));

    // A window's timers die with it.
    SetTimer(hwnd, 8, 10, nullptr);
    DestroyWindow(hwnd);
    Sleep(30);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(SetTimer(hwnd, 9, 10, nullptr), 0u);
}

// A posted message wakes a wait whose mask includes QS_POSTMESSAGE or QS_ALLINPUT, returning
// WAIT_OBJECT_0 plus the handle count (here 1). A timer-and-mouse mask ignores it. Once a peek has
// seen the message it no longer wakes a wait, but MWMO_INPUTAVAILABLE still reports it. A
// signalled handle is reported ahead of input.
TEST(MessageQueue, MsgWaitWakesForNewInputOnly) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    PostMessageW(nullptr, WM_USER, 0, 0);
    struct Case {
        DWORD mask;
        DWORD flags;
        DWORD expected;
    } beforeLooking[] = {
        {QS_POSTMESSAGE, 0, WAIT_OBJECT_0 + 1},
        {QS_ALLINPUT, 0, WAIT_OBJECT_0 + 1},
        {QS_TIMER | QS_MOUSE, 0, WAIT_TIMEOUT},
    };
    for (const Case& c : beforeLooking) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, c.mask, c.flags), c.expected);
    }
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // Seen and left in the queue: no longer new, but still available.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    // A signalled object comes first.
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

    // Input posted by another thread ends a wait in progress.
    DWORD self = GetCurrentThreadId();
    std::thread poster([self] { PostThreadMessageW(self, WM_USER + 5, 0, 0); });
    // With no handles, input is reported as WAIT_OBJECT_0 + 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLong, QS_POSTMESSAGE), WAIT_OBJECT_0);
    poster.join();
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    CloseHandle(event);
}

// Registered numbers fall in 0xC000 to 0xFFFF. Names differing only in case share a number, and
// different names get different numbers. An empty or null name gives 0, and null sets
// ERROR_INVALID_PARAMETER.
TEST(MessageQueue, RegisteredMessagesShareNumbersByNameWithoutCase) {
    UINT first = RegisterWindowMessageW(L"Snapvue.Test.Message");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(L"SNAPVUE.TEST.MESSAGE"), first);
    EXPECT_NE(RegisterWindowMessageW(L"Snapvue.Test.Other"), first);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
