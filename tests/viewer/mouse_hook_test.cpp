// The mouse-hook table (what registering and unregistering answer, per thread) and the hook
// procedure on real windows: right-button releases under a registered window are raised and
// swallowed, everything else passes.
#include "viewer/mouse_hook.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/platform/win/window_test_support.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::ComPtr;
using snapvue::MouseHookWindowCount;
using snapvue::RegisterMouseHookWindow;
using snapvue::UnregisterMouseHookWindow;

// A client that records each FireUserEvent as "type:rows", with bag rows joined by commas or "-"
// when there is no bag, and returns a fixed answer so tests can make the client fail.
class Firer final : public snapvue::ComBase<ISSVUserEventFirer> {
public:
    explicit Firer(HRESULT answer = S_OK) : m_answer(answer) {}
    HRESULT STDMETHODCALLTYPE FireUserEvent(LONG type, SSVObjTypes objectType,
                                            VARIANT* bag) override {
        EXPECT_EQ(objectType, SSVUnknownObj);
        calls.push_back(std::to_string(type) + ":" +
                        (bag != nullptr ? Join(viewertest::BagRows(*bag)) : "-"));
        // The table's lock is free while a client runs.
        EXPECT_GE(MouseHookWindowCount(), 0);
        return m_answer;
    }
    std::vector<std::string> calls;

private:
    static std::string Join(const std::vector<std::string>& rows) {
        std::string text;
        // Puts a comma only between rows, never before the first.
        for (const auto& row : rows) text += (text.empty() ? "" : ",") + row;
        return text;
    }
    HRESULT m_answer;
};

class MouseHookTest : public snapvue::test::WindowTest {
protected:
    void TearDown() override {
        // Unregistering null drops every window this thread registered, together with the hook, so
        // no registration leaks into the next test.
        UnregisterMouseHookWindow(nullptr);
        for (HWND hwnd : m_windows) DestroyWindow(hwnd);
        WindowTest::TearDown();
    }
    HWND Window(HWND parent = nullptr) {
        HWND hwnd = Create(parent);
        // Only top-level windows are tracked, because a child is destroyed along with its parent.
        if (parent == nullptr) m_windows.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> m_windows;
};

TEST_F(MouseHookTest, RegisteringAndUnregisteringAnswerByTheTable) {
    HWND first = Window();
    HWND second = Window();
    auto one = snapvue::MakeComObject<Firer>();
    auto other = snapvue::MakeComObject<Firer>();
    struct Step {
        const char* name;
        bool registering;
        HWND window;
        ISSVUserEventFirer* client;
        HRESULT expected;
        LONG count;
    } steps[] = {
        {"null window", true, nullptr, one.Get(), E_POINTER, 0},
        {"null client", true, first, nullptr, E_POINTER, 0},
        {"unknown window", false, first, nullptr, E_INVALIDARG, 0},
        {"no hook to remove", false, nullptr, nullptr, S_FALSE, 0},
        {"first window installs", true, first, one.Get(), S_OK, 1},
        {"same client again", true, first, one.Get(), S_FALSE, 1},
        {"another client replaces", true, first, other.Get(), S_OK, 1},
        {"second window", true, second, one.Get(), S_OK, 2},
        {"unregister first", false, first, nullptr, S_OK, 1},
        {"first is gone", false, first, nullptr, E_INVALIDARG, 1},
        {"last window removes the hook", false, second, nullptr, S_OK, 0},
        {"again", true, first, one.Get(), S_OK, 1},
        {"again", true, second, one.Get(), S_OK, 2},
        {"null removes the thread's hook at once", false, nullptr, nullptr, S_OK, 0},
    };
    // The steps share one table and run in order; for example, the same client again answers
    // S_FALSE, while a different client for the same window replaces it with S_OK without raising
    // the count.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        HRESULT hr = step.registering ? RegisterMouseHookWindow(step.window, step.client)
                                      : UnregisterMouseHookWindow(step.window);
        EXPECT_EQ(hr, step.expected);
        EXPECT_EQ(MouseHookWindowCount(), step.count);
    }
}

TEST_F(MouseHookTest, EachThreadHasItsOwnWindows) {
    HWND here = Window();
    auto firer = snapvue::MakeComObject<Firer>();
    ASSERT_EQ(RegisterMouseHookWindow(here, firer.Get()), S_OK);
    LONG seenThere = -1;
    HRESULT unregisterThere = S_OK;
    std::thread other([&] {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread gets its queue
        seenThere = MouseHookWindowCount();
        unregisterThere = UnregisterMouseHookWindow(here);
    });
    other.join();
    EXPECT_EQ(seenThere, 0);
    // The other thread sees an empty table and cannot remove a window registered here.
    EXPECT_EQ(unregisterThere, E_INVALIDARG);
    EXPECT_EQ(MouseHookWindowCount(), 1);
}

TEST_F(MouseHookTest, RightReleasesUnderARegisteredWindowAreRaisedAndSwallowed) {
    HWND registered = Window();
    HWND child = Window(registered);
    HWND outside = Window();
    auto firer = snapvue::MakeComObject<Firer>();
    ASSERT_EQ(RegisterMouseHookWindow(registered, firer.Get()), S_OK);
    struct Case {
        const char* name;
        HWND target;
        UINT message;
        bool reachesWindow;
        std::vector<std::string> fired;
    } cases[] = {
        {"release in a child", child, WM_RBUTTONUP, false, {"0:AbsX=25,AbsY=35"}},
        {"release in the window", registered, WM_RBUTTONUP, false, {"0:AbsX=25,AbsY=35"}},
        {"press passes", child, WM_RBUTTONDOWN, true, {}},
        {"left release passes", child, WM_LBUTTONUP, true, {}},
        {"outside the window", outside, WM_RBUTTONUP, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firer->calls.clear();
        // A nonzero return means the message reached the window; swallowed releases return 0 and
        // record one call carrying the point that was passed.
        EXPECT_EQ(snapvue::DeliverMouseMessageNow(c.target, c.message, POINT{25, 35}) != 0,
                  c.reachesWindow);
        EXPECT_EQ(firer->calls, c.fired);
    }
    // A client that fails leaves the release to the window.
    auto failing = snapvue::MakeComObject<Firer>(E_FAIL);
    ASSERT_EQ(RegisterMouseHookWindow(registered, failing.Get()), S_OK);
    // With a failing client the release still reaches the window, although the client was called
    // once.
    EXPECT_TRUE(snapvue::DeliverMouseMessageNow(child, WM_RBUTTONUP, POINT{25, 35}));
    EXPECT_EQ(failing->calls.size(), 1u);
    // Through the queue, as a user's mouse comes.
    ASSERT_EQ(RegisterMouseHookWindow(registered, firer.Get()), S_OK);
    firer->calls.clear();
    snapvue::test::Log().Clear();
    // Posted messages travel through the queue and the loop below; the log shows that only the
    // press reached the child.
    ASSERT_TRUE(snapvue::DeliverMouseMessage(child, WM_RBUTTONUP, POINT{40, 50}));
    ASSERT_TRUE(snapvue::DeliverMouseMessage(child, WM_RBUTTONDOWN, POINT{40, 50}));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(firer->calls, std::vector<std::string>{"0:AbsX=40,AbsY=50"});
    EXPECT_EQ(snapvue::test::Log().Select({WM_RBUTTONUP, WM_RBUTTONDOWN}),
              (std::vector<std::pair<HWND, UINT>>{{child, WM_RBUTTONDOWN}}));
}

}  // namespace
