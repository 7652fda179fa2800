// A window class whose procedure records every message it gets and lets a test decide replies.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"

namespace snapvue::test {

// One logged call of RecordingProc, including the thread it ran on, so tests can check which
// thread handled a message.
struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD threadId;
};

// Every access to m_entries takes m_lock, so windows handled on other threads can log at the same
// time. Entries returns a copy, which callers iterate without holding the lock.
class MessageLog {
public:
    void Add(const Recorded& entry) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<Recorded> Entries() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }
    // The messages among `interesting` in the order they came, as (window, message).
    std::vector<std::pair<HWND, UINT>> Select(std::initializer_list<UINT> interesting) {
        std::vector<std::pair<HWND, UINT>> result;
        // Iterates a copy from Entries, so the lock is not held while filtering. Entries keep
        // their arrival order, not the order of interesting.
        for (const Recorded& entry : Entries()) {
            for (UINT message : interesting) {
                if (entry.message == message) result.emplace_back(entry.hwnd, entry.message);
            }
        }
        return result;
    }
    bool Saw(UINT message) { return !Select({message}).empty(); }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }

private:
    std::mutex m_lock;
    std::vector<Recorded> m_entries;
};

// A function-local static gives one log, created on first use and shared by every test and thread.
inline MessageLog& Log() {
    static MessageLog log;
    return log;
}

// Set by a test before any thread that may use it starts; cleared after they end.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
inline Handler& CurrentHandler() {
    static Handler handler;
    return handler;
}

// Every message is logged before the handler runs. A handler that returns a value ends processing
// with that value, and nullopt falls back to DefWindowProcW.
inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
    if (CurrentHandler()) {
        if (std::optional<LRESULT> result = CurrentHandler()(hwnd, message, wParam, lParam)) {
            return *result;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline constexpr const wchar_t* kRecordingClass = L"SnapvueRecording";

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = RecordingProc;
        // Two LONG_PTR slots of extra bytes, reached through GetWindowLongPtrW indices 0 and
        // sizeof(LONG_PTR).
        windowClass.cbWndExtra = 2 * sizeof(LONG_PTR);
        windowClass.lpszClassName = kRecordingClass;
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        Log().Clear();
    }
    void TearDown() override {
        // The handler is reset before anything else, so a lambda that refers to a finished test's
        // locals is not called again.
        CurrentHandler() = nullptr;
        Log().Clear();
        EXPECT_TRUE(UnregisterClassW(kRecordingClass, nullptr)) << "windows left behind";
    }

    static HWND Create(HWND parent = nullptr, RECT rect = {0, 0, 100, 100}, DWORD style = 0,
                       LPVOID param = nullptr) {
        // A real parent makes the window a child, so its rect is read relative to that parent.
        // Null and HWND_MESSAGE leave the window top-level or message-only. The rect is turned
        // into a position plus a width and height.
        if (parent != nullptr && parent != HWND_MESSAGE) style |= WS_CHILD;
        return CreateWindowExW(0, kRecordingClass, L"", style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                               nullptr, param);
    }
};

}  // namespace snapvue::test
