// Inside the platform: the per-thread state behind message queues, sent messages and waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/kernel_object.h"
#include "platform/win/message_queue.h"

namespace snapvue::detail {

using Clock = std::chrono::steady_clock;

// A message sent to another thread. Shared by sender and target, so a sender that gives up never
// leaves the target running from freed memory.
struct SentMessage {
    enum class State { Queued, Running, Done, Failed };
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    State state = State::Queued;
    LRESULT result = 0;
    DWORD error = 0;
    std::shared_ptr<ThreadQueue> sender;
};

struct TimerEntry {
    HWND hwnd;
    UINT_PTR id;
    DWORD elapseMs;
    TIMERPROC proc;
    Clock::time_point due;
};

// The state of one thread. Members are guarded by the dispatcher lock unless marked otherwise.
class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId) : m_threadId(threadId), m_lastLook(Clock::now()) {}

    const DWORD m_threadId;
    // Every wait of the owning thread sleeps on this; whatever may end a wait notifies it.
    std::condition_variable m_wake;
    bool m_alive = true;
    std::deque<MSG> m_posted;
    std::deque<MSG> m_input;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    bool m_quit = false;
    int m_quitCode = 0;
    std::vector<TimerEntry> m_timers;
    UINT_PTR m_nextTimerId = 1;
    // QS_* kinds that arrived since the thread last looked at its queue.
    DWORD m_changeBits = 0;
    Clock::time_point m_lastLook;
    // Nesting depth of waits in which the thread runs sent messages.
    int m_pumping = 0;
    std::vector<std::shared_ptr<WaitableObject>> m_ownedMutexes;
    // Owning thread only.
    int m_inSendMessage = 0;

    void Wake() { m_wake.notify_all(); }
};

// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a live thread, or null.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Ends the calling thread's platform state now (abandons its mutexes, fails messages sent to it,
// removes its windows, timers and hooks) rather than at thread exit.
void EndCurrentThread();

// Under the lock: takes the oldest message sent to the queue's thread and runs it with the lock
// released. false when there was none.
bool RunOneSentMessage(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);
// Under the lock: the QS_* kinds present in the queue now (timers only when due).
DWORD PresentInputBits(const ThreadQueue& queue, Clock::time_point now);
// Under the lock: the earliest timer due time, or time_point::max().
Clock::time_point NextTimerDue(const ThreadQueue& queue);

// Under the lock: fails the messages sent to hwnd that wait in the queue and removes the
// window's timers; for a window being destroyed.
void ForgetWindow(ThreadQueue& queue, HWND hwnd);
// Whether the thread counts as hung for SMTO_ABORTIFHUNG (under the lock).
bool IsHung(const ThreadQueue& queue, Clock::time_point now);

// The last position given to a synthesised mouse message, in screen coordinates.
POINT CursorPoint();
void SetCursorPoint(POINT point);

// One table of names for registered window messages and class atoms, as on Windows: the same
// name (any case) gives the same number in 0xC000..0xFFFF; 0 when the range is used up.
ATOM AddNameAtom(const wchar_t* name);

// Implemented with the windows: the thread owning a live window (0 if none), the procedure call,
// and cleanup when a thread ends.
DWORD WindowThreadId(HWND hwnd);
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* called);
void RemoveThreadWindows(DWORD threadId);
// Screen point to the window's client coordinates; false for a window that is gone.
bool ScreenPointToClient(HWND hwnd, POINT* point);

// Implemented with the hooks: runs the calling thread's mouse hooks for a message being taken;
// true when a hook swallowed it.
bool RunMouseHooks(const MSG& msg);
void RemoveThreadHooks(DWORD threadId);

}  // namespace snapvue::detail
