/*
 * Checks the platform window manager against Win32 rules through the WindowTest fixture. The
 * fixture registers a class whose procedure logs every message and can be steered per test through
 * CurrentHandler. Tests create windows with the fixture's Create, act on them, then compare logged
 * (window, message) pairs, geometry, visibility and last-error codes with the expected values.
 * Each test destroys the windows it made, because the fixture's TearDown fails the test if
 * unregistering the class finds windows still alive.
 */
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/win/window_test_support.h"

namespace {

using snapvue::test::CurrentHandler;
using snapvue::test::Log;
using snapvue::test::WindowTest;
using Pairs = std::vector<std::pair<HWND, UINT>>;

// Compares two RECTs field by field, since RECT has no operator==.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowTest, CreateAndDestroySendMessagesInWindowsOrder) {
    void* seenParam = nullptr;
    // The handler only observes: it returns nullopt for every message, so RecordingProc falls
    // through to DefWindowProcW. Along the way it captures the create parameter that WM_CREATE
    // carries in CREATESTRUCTW.
    CurrentHandler() = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            seenParam = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        }
        return std::nullopt;
    };
    int marker = 0;
    // &marker is passed as the create parameter and must come back unchanged through
    // lpCreateParams.
    HWND parent = Create(nullptr, {0, 0, 100, 100}, 0, &marker);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(seenParam, &marker);
    // Select keeps only these four messages, so any other messages sent during creation don't
    // affect the expected order.
    EXPECT_EQ(
        Log().Select({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}),
        (Pairs{{parent, WM_NCCREATE}, {parent, WM_CREATE}, {parent, WM_SIZE}, {parent, WM_MOVE}}));
    HWND first = Create(parent);
    HWND grandchild = Create(first);
    HWND second = Create(parent);
    ASSERT_TRUE(first && grandchild && second);
    // The log is cleared so that only the destruction messages of the four-window tree remain.
    Log().Clear();

    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes to the parent first, then to the children depth-first in creation order.
    // WM_NCDESTROY goes in exactly the reverse order, ending with the parent.
    EXPECT_EQ(Log().Select({WM_DESTROY, WM_NCDESTROY}), (Pairs{{parent, WM_DESTROY},
                                                               {first, WM_DESTROY},
                                                               {grandchild, WM_DESTROY},
                                                               {second, WM_DESTROY},
                                                               {second, WM_NCDESTROY},
                                                               {grandchild, WM_NCDESTROY},
                                                               {first, WM_NCDESTROY},
                                                               {parent, WM_NCDESTROY}}));
    for (HWND hwnd : {parent, first, grandchild, second}) EXPECT_FALSE(IsWindow(hwnd));
    // The destroyed handle no longer names a window, so a second DestroyWindow fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, RefusedCreationReturnsNullAndCleansUp) {
    struct Case {
        UINT refusedAt;
        LRESULT refusal;
        std::vector<UINT> expected;
    } cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    // FALSE from WM_NCCREATE stops creation before WM_CREATE, leaving only WM_NCDESTROY to follow.
    // -1 from WM_CREATE aborts one step later, so WM_DESTROY and WM_NCDESTROY both follow. In both
    // cases Create returns null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedAt);
        Log().Clear();
        // The handler refers to the current case and is replaced on each iteration before Create
        // runs.
        CurrentHandler() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == c.refusedAt) return c.refusal;
            return std::nullopt;
        };
        EXPECT_EQ(Create(), nullptr);
        std::vector<UINT> seen;
        for (const auto& entry : Log().Entries()) seen.push_back(entry.message);
        EXPECT_EQ(seen, c.expected);
        // The first logged entry holds the handle the refused window briefly had, and that handle
        // must no longer be a window.
        EXPECT_FALSE(IsWindow(Log().Entries().front().hwnd));
    }
}

TEST_F(WindowTest, ParentChainGivesScreenRectsAndAncestors) {
    HWND top = Create(nullptr, {100, 50, 400, 250});
    // Rects are given in the parent's client coordinates, so screen positions add up along the
    // chain. child at 10,20 inside top at 100,50 lands at 110,70, and inner at 1,2 inside child
    // lands at 111,72.
    HWND child = Create(top, {10, 20, 60, 60});
    HWND inner = Create(child, {1, 2, 6, 7});
    ASSERT_TRUE(top && child && inner);

    struct Case {
        HWND hwnd;
        RECT window;
        RECT client;
        HWND parent;
    } cases[] = {
        {top, {100, 50, 400, 250}, {0, 0, 300, 200}, nullptr},
        {child, {110, 70, 160, 110}, {0, 0, 50, 40}, top},
        {inner, {111, 72, 116, 77}, {0, 0, 5, 5}, child},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hwnd);
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(c.hwnd, &rect));
        EXPECT_TRUE(SameRect(rect, c.window));
        ASSERT_TRUE(GetClientRect(c.hwnd, &rect));
        EXPECT_TRUE(SameRect(rect, c.client));
        EXPECT_EQ(GetParent(c.hwnd), c.parent);
        // GA_ROOT climbs parents to the top-level window, which is top for all three windows, top
        // itself included.
        EXPECT_EQ(GetAncestor(c.hwnd, GA_ROOT), top);
        // ClientToScreen adds the window's screen origin and ScreenToClient subtracts it, so the
        // round trip must give 3,4 again.
        POINT point{3, 4};
        ASSERT_TRUE(ClientToScreen(c.hwnd, &point));
        EXPECT_EQ(point.x, c.window.left + 3);
        EXPECT_EQ(point.y, c.window.top + 4);
        ASSERT_TRUE(ScreenToClient(c.hwnd, &point));
        EXPECT_EQ(point.x, 3);
        EXPECT_EQ(point.y, 4);
    }
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(inner, top));

    // A cycle is refused and changes nothing; moving a subtree moves its screen rects.
    EXPECT_EQ(SetParent(top, inner), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetParent(top), nullptr);
    // SetParent returns the old parent. With child now top-level, its 10,20 origin is taken as a
    // screen position, so inner sits at 11,22 and is no longer a descendant of top.
    EXPECT_EQ(SetParent(child, nullptr), top);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(inner, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{11, 22, 16, 27}));
    EXPECT_FALSE(IsChild(top, inner));

    Log().Clear();
    // WM_SIZE comes before WM_MOVE. The first logged message carries the new size packed with
    // width 80 in the low word and height 40 in the high word.
    ASSERT_TRUE(MoveWindow(child, 0, 0, 80, 40, TRUE));
    EXPECT_EQ(Log().Select({WM_SIZE, WM_MOVE}), (Pairs{{child, WM_SIZE}, {child, WM_MOVE}}));
    EXPECT_EQ(Log().Entries().front().lParam, MAKELPARAM(80, 40));

    DestroyWindow(child);
    DestroyWindow(top);
}

TEST_F(WindowTest, MessageOnlyAndVisibleWindowsAndHitTesting) {
    // HWND_MESSAGE makes a message-only window. It reports no parent, is not visible despite
    // WS_VISIBLE, and WindowFromPoint never returns it.
    HWND messageOnly = Create(HWND_MESSAGE, {0, 0, 100, 100}, WS_VISIBLE);
    ASSERT_NE(messageOnly, nullptr);
    EXPECT_EQ(GetParent(messageOnly), nullptr);
    EXPECT_FALSE(IsWindowVisible(messageOnly));
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);

    HWND top = Create(nullptr, {0, 0, 100, 100});
    HWND child = Create(top, {10, 10, 30, 30}, WS_VISIBLE);
    // IsWindowVisible needs WS_VISIBLE on the window and on every ancestor, so the child only
    // counts as visible once top is shown.
    EXPECT_FALSE(IsWindowVisible(child));  // parent hidden
    // ShowWindow returns whether the window was visible before the call: FALSE the first time and
    // TRUE the second.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));
    // WindowFromPoint returns the deepest visible, enabled window under a screen point. That is
    // child at 15,15, top at 50,50, and nothing outside top; once child is disabled, top is
    // returned at 15,15.
    EXPECT_EQ(WindowFromPoint(POINT{15, 15}), child);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), top);
    EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
    EnableWindow(child, FALSE);
    EXPECT_EQ(WindowFromPoint(POINT{15, 15}), top);
    DestroyWindow(top);
    DestroyWindow(messageOnly);
}

TEST_F(WindowTest, EnableWindowReportsThePreviousState) {
    HWND hwnd = Create();
    struct Case {
        BOOL enable;
        BOOL wasDisabled;
        BOOL enabledAfter;
        bool notified;
    } cases[] = {
        {TRUE, FALSE, TRUE, false},
        {FALSE, FALSE, FALSE, true},
        {FALSE, TRUE, FALSE, false},
        {TRUE, TRUE, TRUE, true},
    };
    // The cases run in order on one window, each starting from the state the previous case left.
    // EnableWindow returns nonzero if the window was disabled before the call, and WM_ENABLE is
    // sent only when the state actually flips, as in cases 2 and 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << c.wasDisabled);
        Log().Clear();
        EXPECT_EQ(EnableWindow(hwnd, c.enable) != FALSE, c.wasDisabled != FALSE);
        EXPECT_EQ(IsWindowEnabled(hwnd), c.enabledAfter);
        EXPECT_EQ(Log().Saw(WM_ENABLE), c.notified);
    }
    DestroyWindow(hwnd);
}

// The replacement procedure answers WM_USER itself with 77 and forwards every other message to the
// procedure the test stored in extra-bytes slot 0.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return 77;
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, 0));
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, WindowLongsHoldUserDataExtraBytesAndProcedure) {
    HWND hwnd = Create();
    // A zero return is ambiguous, so the last error is cleared first: a previous value of 0 with
    // the error still 0 means the call succeeded.
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 99), 1234);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 99);
    // Index sizeof(LONG_PTR) is the second slot of the 2 * sizeof(LONG_PTR) extra bytes that SetUp
    // registers.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, sizeof(LONG_PTR), -5), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, sizeof(LONG_PTR)), -5);

    // These indices are rejected: one starts just past the extra bytes, one would read one byte
    // past their end, and -100 is not a predefined GWLP index. Each read returns 0 with
    // ERROR_INVALID_INDEX.
    for (int bad :
         {2 * static_cast<int>(sizeof(LONG_PTR)), 1 + static_cast<int>(sizeof(LONG_PTR)), -100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(GetWindowLongPtrW(hwnd, bad), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
        EXPECT_EQ(SetWindowLongPtrW(hwnd, bad, 1), 0);
    }

    // Subclassing: the new procedure answers WM_USER and passes the rest to the old one.
    LONG_PTR old = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(snapvue::test::RecordingProc));
    // The old procedure is stored in slot 0, where SubclassProc reads it. WM_USER is answered
    // there and never reaches RecordingProc, while WM_SETTEXT passes through and is logged.
    SetWindowLongPtrW(hwnd, 0, old);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 77);
    EXPECT_FALSE(Log().Saw(WM_USER));
    EXPECT_TRUE(SetWindowTextW(hwnd, L"through the old procedure"));
    EXPECT_TRUE(Log().Saw(WM_SETTEXT));
    DestroyWindow(hwnd);
    // Reads on the stale handle give 0 and set ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, TextAndClassName) {
    HWND hwnd = CreateWindowExW(0, L"snapvuerecording", L"Caption", 0, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);  // class names compare without case
    wchar_t buffer[32];
    // GetWindowTextW returns the characters copied, not counting the NUL. A 4-character buffer
    // holds 3 characters plus the NUL, so Caption becomes Cap.
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 32), 7);
    EXPECT_STREQ(buffer, L"Caption");
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"Cap");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 7);
    ASSERT_TRUE(SetWindowTextW(hwnd, L"New"));
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 32), 3);
    // GetClassNameW reports the registered spelling, not the lower-case name passed to
    // CreateWindowExW. 16 is the length of kRecordingClass, and a 5-character buffer yields its
    // first 4 characters.
    EXPECT_EQ(GetClassNameW(hwnd, buffer, 32), 16);
    EXPECT_STREQ(buffer, snapvue::test::kRecordingClass);
    EXPECT_EQ(GetClassNameW(hwnd, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Snap");

    // Another thread reads the text without a message.
    int length = 0;
    std::thread([&] { length = GetWindowTextW(hwnd, buffer, 32); }).join();
    EXPECT_EQ(length, 3);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, ClassRegistrationRules) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = snapvue::test::RecordingProc;
    // The same name in upper case collides with the fixture's class, because class names compare
    // without case.
    windowClass.lpszClassName = L"SNAPVUERECORDING";
    EXPECT_EQ(RegisterClassExW(&windowClass), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSEXW bad = windowClass;
    // A cbSize smaller than WNDCLASSEXW is refused with ERROR_INVALID_PARAMETER.
    bad.cbSize = 4;
    EXPECT_EQ(RegisterClassExW(&bad), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegisterClassExW(nullptr), 0);

    WNDCLASSEXW info{};
    // GetClassInfoExW returns the class atom, expected at 0xC000 or above. It also fills in the
    // procedure and the extra-byte count that SetUp registered.
    ATOM atom = static_cast<ATOM>(GetClassInfoExW(nullptr, snapvue::test::kRecordingClass, &info));
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(info.lpfnWndProc, snapvue::test::RecordingProc);
    EXPECT_EQ(info.cbWndExtra, static_cast<int>(2 * sizeof(LONG_PTR)));

    EXPECT_EQ(
        CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // 0x4321 is an arbitrary value that names no window, so creating a child under it fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(Create(reinterpret_cast<HWND>(0x4321)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    HWND hwnd = Create();
    // A class can't be unregistered while one of its windows exists. Destroying hwnd next is what
    // lets TearDown's UnregisterClassW succeed.
    EXPECT_FALSE(UnregisterClassW(snapvue::test::kRecordingClass, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(hwnd);
    EXPECT_FALSE(UnregisterClassW(L"NoSuchClass", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, OtherThreadsMayQueryButNotDestroy) {
    HWND parent = Create(nullptr, {5, 5, 50, 50});
    HWND hwnd = Create(parent, {1, 1, 11, 11});
    BOOL destroyed = TRUE, isWindow = FALSE, enabled = FALSE;
    DWORD error = 0, owner = 0;
    HWND seenParent = nullptr;
    RECT rect{};
    // The worker thread can read the window's state, but DestroyWindow from a thread other than
    // the creator fails with ERROR_ACCESS_DENIED. The results are read only after join().
    std::thread([&] {
        destroyed = DestroyWindow(hwnd);
        error = GetLastError();
        isWindow = IsWindow(hwnd);
        enabled = IsWindowEnabled(hwnd);
        seenParent = GetParent(hwnd);
        GetWindowRect(hwnd, &rect);
        owner = GetWindowThreadProcessId(hwnd, nullptr);
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(isWindow);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(seenParent, parent);
    // hwnd sits at 1,1 inside a parent at 5,5, so its screen rect runs from 6,6 to 16,16.
    EXPECT_TRUE(SameRect(rect, RECT{6, 6, 16, 16}));
    // GetWindowThreadProcessId returns the creating thread's id, which here is the test thread and
    // not the worker.
    EXPECT_EQ(owner, GetCurrentThreadId());
    DestroyWindow(parent);
}

TEST_F(WindowTest, InvalidateRectRecordsTheUpdateArea) {
    HWND hwnd = Create(nullptr, {0, 0, 50, 40});
    RECT rect{};
    // The test expects a new window to start with an empty update region, so GetUpdateRect returns
    // FALSE.
    EXPECT_FALSE(GetUpdateRect(hwnd, &rect, FALSE));
    RECT a{1, 1, 5, 5}, b{10, 2, 20, 3};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    EXPECT_TRUE(GetUpdateRect(hwnd, &rect, FALSE));
    // GetUpdateRect reports the bounding box of all invalidated pieces: 1,1-5,5 and 10,2-20,3
    // combine to 1,1-20,5.
    EXPECT_TRUE(SameRect(rect, RECT{1, 1, 20, 5}));
    ValidateRect(hwnd, nullptr);
    // After ValidateRect empties the region, a null rect invalidates the whole client area,
    // 0,0-50,40.
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_TRUE(GetUpdateRect(hwnd, &rect, FALSE));
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 50, 40}));
    DestroyWindow(hwnd);
}

}  // namespace
