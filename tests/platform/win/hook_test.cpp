/*
 * Checks WH_MOUSE hooks together with two delivery helpers: DeliverMouseMessage queues a mouse
 * message, and DeliverMouseMessageNow runs it straight away. Both hook procedures append to the
 * shared g_hooks under its mutex and read their handles and switches from it. Tests therefore fill
 * g_hooks before delivering, and HookTest's TearDown unhooks and resets it. The tests show the
 * rules: hooks run when a message leaves the queue, newest first; a hook returning nonzero keeps
 * the message from the window; a hook that does not call the next ends the chain; and hooks run on
 * the thread that installed them.
 */
#include "platform/win/hook.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/sync.h"
#include "platform/win/wait.h"
#include "tests/platform/win/window_test_support.h"

namespace {

using snapvue::test::CurrentHandler;
using snapvue::test::Log;
using snapvue::test::WindowTest;

// Which procedure ran (1 or 2), the mouse message taken from wParam, and the window, screen point
// and thread it was seen with.
struct HookCall {
    int hook;
    UINT message;
    HWND hwnd;
    POINT pt;
    DWORD threadId;
};

// Hooks are plain functions: they find what to do here. Set before any other thread starts.
struct HookState {
    std::mutex lock;
    std::vector<HookCall> calls;
    HHOOK first = nullptr;
    HHOOK second = nullptr;
    UINT swallowedBySecond = 0;  // the newest hook swallows this message
    // When false, SecondHook returns 0 without calling the older hook, which ends the chain there.
    bool secondCallsNext = true;
};
HookState g_hooks;

// For WH_MOUSE, lParam points at a MOUSEHOOKSTRUCT. The lock is needed because in
// HooksRunOnTheWindowsThread the hook runs on a worker thread.
LRESULT Record(int hook, int code, WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
    EXPECT_EQ(code, HC_ACTION);
    std::lock_guard<std::mutex> guard(g_hooks.lock);
    g_hooks.calls.push_back(
        {hook, static_cast<UINT>(wParam), info->hwnd, info->pt, GetCurrentThreadId()});
    return 0;
}

LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam) {
    Record(1, code, wParam, lParam);
    return CallNextHookEx(g_hooks.first, code, wParam, lParam);
}

LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam) {
    Record(2, code, wParam, lParam);
    // Returning 1 keeps the message from the window and also skips the older hook: in the first
    // test the swallowed right click logs only hook 2.
    if (wParam == g_hooks.swallowedBySecond) return 1;
    return g_hooks.secondCallsNext ? CallNextHookEx(g_hooks.second, code, wParam, lParam) : 0;
}

class HookTest : public WindowTest {
protected:
    // Unhooks before the base teardown and resets every switch, so the next test starts with no
    // hooks and nothing swallowed.
    void TearDown() override {
        if (g_hooks.first) UnhookWindowsHookEx(g_hooks.first);
        if (g_hooks.second) UnhookWindowsHookEx(g_hooks.second);
        g_hooks.first = g_hooks.second = nullptr;
        g_hooks.calls.clear();
        g_hooks.swallowedBySecond = 0;
        g_hooks.secondCallsNext = true;
        WindowTest::TearDown();
    }
    static std::vector<int> HookOrder() {
        std::vector<int> order;
        for (const HookCall& call : g_hooks.calls) order.push_back(call.hook);
        return order;
    }
    // Dispatches until the queue is empty; hooks run as each message is removed.
    static void PumpAll() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
};

// The first hook covers all threads (id 0) and the second only this one; both apply here. The left
// click passes through 2 and then 1. The right click stops at 2, giving {2, 1, 2}. Screen point
// 110,70 reaches the window, placed at 100,50, as client 10,20. The cursor still moves to 120 for
// the swallowed click.
TEST_F(HookTest, HooksSeeDeliveredMessagesNewestFirstAndMaySwallow) {
    HWND hwnd = Create(nullptr, {100, 50, 300, 250});
    g_hooks.first = SetWindowsHookExW(WH_MOUSE, FirstHook, nullptr, 0);
    g_hooks.second = SetWindowsHookExW(WH_MOUSE, SecondHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_hooks.first && g_hooks.second);
    g_hooks.swallowedBySecond = WM_RBUTTONDOWN;

    ASSERT_TRUE(snapvue::DeliverMouseMessage(hwnd, WM_LBUTTONDOWN, POINT{110, 70}));
    ASSERT_TRUE(snapvue::DeliverMouseMessage(hwnd, WM_RBUTTONDOWN, POINT{120, 80}));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(g_hooks.calls.empty());  // hooks run only when the message is taken

    PumpAll();
    EXPECT_EQ(HookOrder(), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(g_hooks.calls[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(g_hooks.calls[0].hwnd, hwnd);
    EXPECT_EQ(g_hooks.calls[0].pt.x, 110);
    EXPECT_EQ(g_hooks.calls[0].pt.y, 70);
    EXPECT_EQ(g_hooks.calls[2].message, static_cast<UINT>(WM_RBUTTONDOWN));

    // The window got the click in client coordinates, and not the swallowed one.
    auto clicks = Log().Select({WM_LBUTTONDOWN, WM_RBUTTONDOWN});
    ASSERT_EQ(clicks.size(), 1u);
    for (const auto& entry : Log().Entries()) {
        if (entry.message != WM_LBUTTONDOWN) continue;
        EXPECT_EQ(entry.lParam, MAKELPARAM(10, 20));
        EXPECT_EQ(entry.wParam, MK_LBUTTON);
    }
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 120);
    DestroyWindow(hwnd);
}

TEST_F(HookTest, ChainStopsWhenAHookDoesNotCallNextAndUnhookRemoves) {
    HWND hwnd = Create();
    g_hooks.first = SetWindowsHookExW(WH_MOUSE, FirstHook, nullptr, 0);
    g_hooks.second = SetWindowsHookExW(WH_MOUSE, SecondHook, nullptr, 0);
    g_hooks.secondCallsNext = false;
    ASSERT_TRUE(snapvue::DeliverMouseMessageNow(hwnd, WM_MOUSEMOVE, POINT{1, 1}));
    // Only hook 2 ran, yet the window still got the move: ending the chain does not swallow the
    // message.
    EXPECT_EQ(HookOrder(), (std::vector<int>{2}));
    EXPECT_TRUE(Log().Saw(WM_MOUSEMOVE));

    g_hooks.calls.clear();
    ASSERT_TRUE(UnhookWindowsHookEx(g_hooks.second));
    // Unhooking the same handle a second time fails with ERROR_INVALID_HOOK_HANDLE. Nulling the
    // handle keeps TearDown from unhooking it again.
    EXPECT_FALSE(UnhookWindowsHookEx(g_hooks.second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
    g_hooks.second = nullptr;
    ASSERT_TRUE(snapvue::DeliverMouseMessageNow(hwnd, WM_LBUTTONUP, POINT{1, 1}));
    EXPECT_EQ(HookOrder(), (std::vector<int>{1}));

    // Swallowed at once: the window does not get it.
    g_hooks.second = SetWindowsHookExW(WH_MOUSE, SecondHook, nullptr, 0);
    g_hooks.swallowedBySecond = WM_LBUTTONDBLCLK;
    Log().Clear();
    // DeliverMouseMessageNow returns false when a hook swallows the message.
    EXPECT_FALSE(snapvue::DeliverMouseMessageNow(hwnd, WM_LBUTTONDBLCLK, POINT{1, 1}));
    EXPECT_FALSE(Log().Saw(WM_LBUTTONDBLCLK));
    DestroyWindow(hwnd);
}

// The worker creates the window and installs the hook; the main thread delivers the click. The one
// recorded call carries the worker's thread id. WM_USER + 9 makes the handler quit the worker's
// loop so the join can finish.
TEST_F(HookTest, HooksRunOnTheWindowsThread) {
    HANDLE clicked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CurrentHandler() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN) SetEvent(clicked);
        if (message == WM_USER + 9) PostQuitMessage(0);
        return std::nullopt;
    };
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hwnd = nullptr;
    DWORD workerId = 0;
    std::thread worker([&] {
        hwnd = CreateWindowExW(0, snapvue::test::kRecordingClass, L"", 0, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
        g_hooks.first = SetWindowsHookExW(WH_MOUSE, FirstHook, nullptr, 0);
        workerId = GetCurrentThreadId();
        SetEvent(ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(snapvue::DeliverMouseMessage(hwnd, WM_LBUTTONDOWN, POINT{2, 3}));
    EXPECT_EQ(WaitForSingleObject(clicked, 20000), WAIT_OBJECT_0);
    PostMessageW(hwnd, WM_USER + 9, 0, 0);
    worker.join();
    // Read after the join, when the worker no longer writes to g_hooks.
    ASSERT_EQ(g_hooks.calls.size(), 1u);
    EXPECT_EQ(g_hooks.calls[0].threadId, workerId);
    // The thread's hooks ended with it.
    EXPECT_FALSE(UnhookWindowsHookEx(g_hooks.first));
    g_hooks.first = nullptr;
    CloseHandle(ready);
    CloseHandle(clicked);
}

// WM_USER is not a mouse message, so it gives ERROR_INVALID_PARAMETER; an unknown handle gives
// ERROR_INVALID_WINDOW_HANDLE. Hook type 2 is refused with ERROR_INVALID_HOOK_FILTER, and an
// unknown thread id with ERROR_INVALID_THREAD_ID. The immediate form fails from a thread that does
// not own the window.
TEST_F(HookTest, BadArgumentsFail) {
    HWND hwnd = Create();
    struct Case {
        HWND hwnd;
        UINT message;
        LONG error;
    } cases[] = {
        {hwnd, WM_USER, ERROR_INVALID_PARAMETER},
        {reinterpret_cast<HWND>(0x5555), WM_LBUTTONDOWN, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(snapvue::DeliverMouseMessage(c.hwnd, c.message, POINT{0, 0}));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        EXPECT_FALSE(snapvue::DeliverMouseMessageNow(c.hwnd, c.message, POINT{0, 0}));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    EXPECT_EQ(SetWindowsHookExW(2, FirstHook, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_FILTER));
    EXPECT_EQ(SetWindowsHookExW(WH_MOUSE, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExW(WH_MOUSE, FirstHook, nullptr, 0xFFFFFFF0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

    int ran = 0;
    std::thread([&] {
        ran = snapvue::DeliverMouseMessageNow(hwnd, WM_LBUTTONDOWN, POINT{0, 0});
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
    }).join();
    EXPECT_FALSE(ran);
    DestroyWindow(hwnd);
}

}  // namespace
