/*
 * Keeps one ThreadQueue per thread in a process-wide registry keyed by thread id, and builds the
 * posting, sending, retrieval and timer functions on it. The queues' contents are read and changed
 * under the shared DispatcherLock, while the registry map has its own mutex. A thread blocks on
 * its queue's m_wake and is woken through Wake when another thread posts to it, sends to it or
 * finishes a message it sent. Retrieve drives GetMessageW and PeekMessageW, and Send queues a
 * SentMessage on the target and loops until its state becomes Done or Failed. EndQueue, run at
 * thread exit or by EndCurrentThread, fails the pending sends and empties the queue.
 */
#include "platform/win/message_queue.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <new>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/win/thread.h"
#include "platform/win/thread_queue.h"

namespace snapvue::detail {

namespace {

// The mutex guards only the map; the queues' contents are guarded by DispatcherLock instead.
struct QueueRegistry {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
    // Allocated once and never deleted, so queue lookups made from destructors late in process
    // exit still reach a valid registry.
    static QueueRegistry* registry = new QueueRegistry;
    return *registry;
}

// Unregisters the queue, then marks it dead and fails every pending sent message, so each blocked
// sender wakes with ERROR_INVALID_WINDOW_HANDLE.
void EndQueue(const std::shared_ptr<ThreadQueue>& queue) {
    {
        QueueRegistry& registry = Registry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.queues.find(queue->m_threadId);
        // Erases only when the entry is this very queue, so a newer queue registered under a
        // reused thread id stays.
        if (found != registry.queues.end() && found->second == queue) registry.queues.erase(found);
    }
    {
        std::lock_guard<std::mutex> guard(DispatcherLock());
        // This is set under the same lock that PostTo and Send check, so no message can be added
        // after the lists below are cleared.
        queue->m_alive = false;
        for (const auto& sent : queue->m_sent) {
            sent->state = SentMessage::State::Failed;
            sent->error = ERROR_INVALID_WINDOW_HANDLE;
            sent->sender->Wake();
        }
        queue->m_sent.clear();
        queue->m_posted.clear();
        queue->m_input.clear();
        queue->m_timers.clear();
        std::vector<std::shared_ptr<WaitableObject>> owned;
        // The list is swapped into a local, so m_ownedMutexes is already empty while OwnerEnded
        // runs on each entry.
        owned.swap(queue->m_ownedMutexes);
        for (const auto& mutex : owned) mutex->OwnerEnded();
    }
    // Windows and hooks are removed only after the dispatcher lock has been released.
    RemoveThreadWindows(queue->m_threadId);
    RemoveThreadHooks(queue->m_threadId);
}

// Ends the thread's state when the thread exits, unless that was done earlier.
struct ThreadHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Set by EndCurrentThread, so the destructor does not end the queue twice and CurrentQueue
    // stops registering new queues.
    bool ended = false;
    ~ThreadHolder() {
        if (queue && !ended) EndQueue(queue);
    }
};

// Each thread has its own holder, and its destructor runs at thread exit.
thread_local ThreadHolder t_thread;

// Hung threshold in milliseconds. IsHung reads it and SetHungThreshold replaces it.
std::atomic<DWORD> g_hungThresholdMs{5000};

// The cursor is packed with x in the high 32 bits and y in the low 32 bits, so one atomic load or
// store covers both coordinates.
std::atomic<ULONGLONG> g_cursor{0};

// Maps lowercased names to message numbers, which are handed out upward from 0xC000.
struct AtomTable {
    std::mutex lock;
    std::map<std::wstring, ATOM> atoms;
    ATOM next = 0xC000;
};

}  // namespace

// Returns the thread's queue. On first use it creates one and registers it, so FindQueue on other
// threads can reach it.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (t_thread.queue) return t_thread.queue;
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    // After the thread's state has ended (destructors at thread exit) a loose queue serves.
    if (t_thread.ended) return queue;
    {
        QueueRegistry& registry = Registry();
        std::lock_guard<std::mutex> guard(registry.lock);
        // Assignment replaces any earlier entry that has the same thread id.
        registry.queues[queue->m_threadId] = queue;
    }
    t_thread.queue = queue;
    return queue;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.queues.find(threadId);
    return found == registry.queues.end() ? nullptr : found->second;
}

// Ends the queue now instead of at thread-exit destruction. It also marks the thread ended, so
// later CurrentQueue calls hand out unregistered queues.
void EndCurrentThread() {
    if (t_thread.queue && !t_thread.ended) EndQueue(t_thread.queue);
    t_thread.ended = true;
}

// The caller holds DispatcherLock through lock. Pops the oldest sent message and runs it with the
// lock released, so the window procedure may post, send or wait. It then stores the outcome and
// wakes the sender. Returns false only when nothing was queued.
bool RunOneSentMessage(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    if (queue.m_sent.empty()) return false;
    std::shared_ptr<SentMessage> sent = std::move(queue.m_sent.front());
    queue.m_sent.pop_front();
    // Once popped, the message is no longer in m_sent, so a timed-out sender cannot withdraw it
    // and it finishes here.
    sent->state = SentMessage::State::Running;
    lock.unlock();
    bool called = false;
    LRESULT result = 0;
    // The window may have been destroyed, or may belong to another thread now; the procedure is
    // then skipped and the message fails.
    if (WindowThreadId(sent->hwnd) == queue.m_threadId) {
        // Counts nested sent messages, so InSendMessage stays TRUE until the outermost one
        // returns.
        ++queue.m_inSendMessage;
        result =
            CallWindowProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam, &called);
        --queue.m_inSendMessage;
    }
    lock.lock();
    sent->result = result;
    sent->state = called ? SentMessage::State::Done : SentMessage::State::Failed;
    if (!called) sent->error = ERROR_INVALID_WINDOW_HANDLE;
    sent->sender->Wake();
    return true;
}

// Builds QS_* bits for what the queue holds now. For example, one posted message plus an overdue
// timer gives QS_POSTMESSAGE | QS_TIMER. Each input entry adds QS_MOUSEMOVE for WM_MOUSEMOVE and
// QS_MOUSEBUTTON for any other message.
DWORD PresentInputBits(const ThreadQueue& queue, Clock::time_point now) {
    DWORD bits = 0;
    if (!queue.m_posted.empty() || queue.m_quit) bits |= QS_POSTMESSAGE;
    for (const MSG& input : queue.m_input) {
        bits |= input.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
    }
    if (!queue.m_sent.empty()) bits |= QS_SENDMESSAGE;
    if (NextTimerDue(queue) <= now) bits |= QS_TIMER;
    return bits;
}

// With no timers this returns time_point::max(), which never compares <= now.
Clock::time_point NextTimerDue(const ThreadQueue& queue) {
    Clock::time_point next = Clock::time_point::max();
    for (const TimerEntry& timer : queue.m_timers) next = std::min(next, timer.due);
    return next;
}

// Fails the messages sent to hwnd that have not yet started, and drops its timers. A message
// already running is no longer in m_sent and is left alone.
void ForgetWindow(ThreadQueue& queue, HWND hwnd) {
    auto& sent = queue.m_sent;
    for (auto it = sent.begin(); it != sent.end();) {
        if ((*it)->hwnd == hwnd) {
            (*it)->state = SentMessage::State::Failed;
            (*it)->error = ERROR_INVALID_WINDOW_HANDLE;
            (*it)->sender->Wake();
            it = sent.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(queue.m_timers, [hwnd](const TimerEntry& timer) { return timer.hwnd == hwnd; });
}

// A thread waiting for messages (m_pumping > 0) is never hung. Otherwise it is hung once
// m_lastLook is at least the threshold old; for example, with 5000 ms a thread that last looked 6
// s ago counts as hung. A threshold of 0 makes every thread that is not pumping hung.
bool IsHung(const ThreadQueue& queue, Clock::time_point now) {
    if (queue.m_pumping > 0) return false;
    return now - queue.m_lastLook >= std::chrono::milliseconds(g_hungThresholdMs.load());
}

POINT CursorPoint() {
    ULONGLONG packed = g_cursor.load();
    return POINT{static_cast<LONG>(static_cast<DWORD>(packed >> 32)),
                 static_cast<LONG>(static_cast<DWORD>(packed))};
}

void SetCursorPoint(POINT point) {
    // Casting through DWORD stops a negative coordinate from sign-extending into the other half.
    // For example, x = -1 becomes 0xFFFFFFFF in the high half, and CursorPoint casts it back to
    // -1.
    g_cursor.store((static_cast<ULONGLONG>(static_cast<DWORD>(point.x)) << 32) |
                   static_cast<DWORD>(point.y));
}

ATOM AddNameAtom(const wchar_t* name) {
    // Never deleted, like the registry.
    static AtomTable* table = new AtomTable;
    // Names are keyed by their ToLower form, which the header relies on to give names that differ
    // only in case the same number.
    std::wstring key = ToLower(name);
    std::lock_guard<std::mutex> guard(table->lock);
    auto found = table->atoms.find(key);
    if (found != table->atoms.end()) return found->second;
    if (table->next == 0) return 0;  // wrapped past 0xFFFF
    // ATOM is 16 bits, so handing out 0xFFFF leaves next at 0, and the check above then reports
    // the range as used up.
    ATOM atom = table->next++;
    table->atoms.emplace(std::move(key), atom);
    return atom;
}

}  // namespace snapvue::detail

namespace {

using snapvue::detail::Clock;
using snapvue::detail::SentMessage;
using snapvue::detail::ThreadQueue;
using snapvue::detail::TimerEntry;

// As a filter, (HWND)-1 lets only messages with no window match.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// For the window filter, null matches any window, kThreadMessagesOnly matches only null windows,
// and any other value matches that exact window. For the range, 0,0 matches all; otherwise it is
// inclusive, e.g. 0x200..0x20E covers WM_MOUSEMOVE through WM_MOUSELAST. With min greater than max
// nothing matches.
bool Matches(HWND messageWindow, UINT message, HWND filter, UINT filterMin, UINT filterMax) {
    if (filter == kThreadMessagesOnly) {
        if (messageWindow != nullptr) return false;
    } else if (filter != nullptr && messageWindow != filter) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The time and cursor position are taken when the MSG is built, which for posted messages is
    // when they are posted.
    return MSG{hwnd, message, wParam, lParam, GetTickCount(), snapvue::detail::CursorPoint()};
}

// Copies the first match in FIFO order and erases it only when remove is set; non-matching
// messages keep their places.
bool TakeFrom(std::deque<MSG>& messages, HWND filter, UINT filterMin, UINT filterMax, bool remove,
              MSG* out) {
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (Matches(it->hwnd, it->message, filter, filterMin, filterMax)) {
            *out = *it;
            if (remove) messages.erase(it);
            return true;
        }
    }
    return false;
}

enum class Taken { None, Message, Input, Quit };

// Under the lock: the next message in retrieval order that matches the filter.
Taken TakeMessage(ThreadQueue& queue, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                  MSG* out) {
    if (TakeFrom(queue.m_posted, filter, filterMin, filterMax, remove, out)) return Taken::Message;
    if (TakeFrom(queue.m_input, filter, filterMin, filterMax, remove, out)) return Taken::Input;
    // Quit ignores the filters and comes only once no matching posted message or input is left.
    // Without remove the flag stays set.
    if (queue.m_quit) {
        *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(queue.m_quitCode), 0);
        if (remove) queue.m_quit = false;
        return Taken::Quit;
    }
    Clock::time_point now = Clock::now();
    TimerEntry* due = nullptr;
    // Picks the earliest due timer that matches; on a tie the first one found wins.
    for (TimerEntry& timer : queue.m_timers) {
        if (timer.due <= now && Matches(timer.hwnd, WM_TIMER, filter, filterMin, filterMax) &&
            (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due == nullptr) return Taken::None;
    *out = MakeMsg(due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
    // The timer is rescheduled a full period from now, not from its old due time, so missed
    // periods collapse into one message. For example, with 100 ms and due at 0, a message taken at
    // 350 sets the next due time to 450.
    if (remove) due->due = now + std::chrono::milliseconds(due->elapseMs);
    return Taken::Message;
}

// Under the lock: when the next timer matching the filter falls due.
Clock::time_point NextMatchingTimer(const ThreadQueue& queue, HWND filter, UINT filterMin,
                                    UINT filterMax) {
    Clock::time_point next = Clock::time_point::max();
    for (const TimerEntry& timer : queue.m_timers) {
        if (Matches(timer.hwnd, WM_TIMER, filter, filterMin, filterMax)) {
            next = std::min(next, timer.due);
        }
    }
    return next;
}

// What Retrieve found.
enum class Retrieved { Error, Nothing, Message, Quit };

// Shared by GetMessageW (remove and wait) and PeekMessageW (no wait). With wait set, m_pumping
// stays raised for the whole call, so IsHung does not count this thread while it blocks here.
Retrieved Retrieve(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, bool wait) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Retrieved::Error;
    }
    // A filter window must have an owning thread, but that thread need not be this one.
    if (filter != nullptr && filter != kThreadMessagesOnly &&
        snapvue::detail::WindowThreadId(filter) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return Retrieved::Error;
    }
    std::shared_ptr<ThreadQueue> self = snapvue::detail::CurrentQueue();
    std::unique_lock<std::mutex> lock(snapvue::detail::DispatcherLock());
    if (wait) ++self->m_pumping;
    Retrieved result = Retrieved::Nothing;
    for (;;) {
        // Every pass refreshes m_lastLook, which IsHung measures from.
        self->m_lastLook = Clock::now();
        self->m_changeBits = 0;
        // Sent messages run before anything is taken. After one runs, the loop starts again so
        // that another sent or newly posted message is seen.
        if (snapvue::detail::RunOneSentMessage(lock, *self)) continue;
        MSG found{};
        Taken taken = TakeMessage(*self, filter, filterMin, filterMax, remove, &found);
        // Mouse hooks run only for input that is removed, and with the lock released. A swallowed
        // message is gone, so the loop looks again.
        if (taken == Taken::Input && remove) {
            lock.unlock();
            bool swallowed = snapvue::detail::RunMouseHooks(found);
            lock.lock();
            if (swallowed) continue;
        }
        if (taken != Taken::None) {
            *msg = found;
            result = taken == Taken::Quit ? Retrieved::Quit : Retrieved::Message;
            break;
        }
        if (!wait) break;
        // Waits until woken or until the next matching timer is due; timers the filter excludes do
        // not shorten the wait. A spurious wakeup just repeats the loop.
        Clock::time_point next = NextMatchingTimer(*self, filter, filterMin, filterMax);
        if (next == Clock::time_point::max()) {
            self->m_wake.wait(lock);
        } else {
            self->m_wake.wait_until(lock, next);
        }
    }
    if (wait) --self->m_pumping;
    return result;
}

// A null queue and one whose thread has ended both fail with the error code the caller chose.
BOOL PostTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& message, DWORD error) {
    if (queue) {
        std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
        if (queue->m_alive) {
            queue->m_posted.push_back(message);
            // Wake lets a thread blocked in Retrieve or Send notice the new message.
            queue->m_changeBits |= QS_POSTMESSAGE;
            queue->Wake();
            return TRUE;
        }
    }
    SetLastError(error);
    return FALSE;
}

// The common part of the SendMessage family; *ok tells success apart from a zero result.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
             bool* ok) {
    *ok = false;
    // A window with no owning thread and a thread with no registered queue both fail as an invalid
    // window.
    DWORD threadId = snapvue::detail::WindowThreadId(hwnd);
    std::shared_ptr<ThreadQueue> target =
        threadId == 0 ? nullptr : snapvue::detail::FindQueue(threadId);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::shared_ptr<ThreadQueue> self = snapvue::detail::CurrentQueue();
    // On the same thread the procedure is called directly, without queuing, so neither the
    // time-out nor the hung check applies.
    if (target == self) {
        LRESULT result = snapvue::detail::CallWindowProcedure(hwnd, message, wParam, lParam, ok);
        if (!*ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return result;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;

    const bool forever = timeoutMs == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without SMTO_BLOCK the sender runs messages sent to it while it waits, so two threads
    // sending to each other both make progress.
    const bool pump = (flags & SMTO_BLOCK) == 0;
    std::unique_lock<std::mutex> lock(snapvue::detail::DispatcherLock());
    // Checked under the lock that EndQueue also takes, so a message pushed after this check is
    // failed by EndQueue rather than left unanswered.
    if (!target->m_alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if ((flags & SMTO_ABORTIFHUNG) != 0 && snapvue::detail::IsHung(*target, Clock::now())) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    target->m_sent.push_back(sent);
    target->m_changeBits |= QS_SENDMESSAGE;
    target->Wake();
    if (pump) ++self->m_pumping;
    LRESULT result = 0;
    for (;;) {
        if (sent->state == SentMessage::State::Done) {
            result = sent->result;
            *ok = true;
            break;
        }
        if (sent->state == SentMessage::State::Failed) {
            SetLastError(sent->error);
            break;
        }
        // Only a pumping sender runs messages sent to it and counts as having looked at its queue.
        if (pump) {
            self->m_lastLook = Clock::now();
            if (snapvue::detail::RunOneSentMessage(lock, *self)) continue;
        }
        if (!forever && Clock::now() >= deadline) {
            // Not started: withdraw it. Started: it finishes there and its result is dropped.
            auto& queued = target->m_sent;
            // find succeeds only while the message is still queued, because RunOneSentMessage pops
            // it before running it.
            auto it = std::find(queued.begin(), queued.end(), sent);
            if (it != queued.end()) queued.erase(it);
            SetLastError(ERROR_TIMEOUT);
            break;
        }
        // The wait ends when the target wakes this thread after finishing, when a message is sent
        // to this thread, or at the deadline.
        if (forever) {
            self->m_wake.wait(lock);
        } else {
            self->m_wake.wait_until(lock, deadline);
        }
    }
    if (pump) {
        --self->m_pumping;
        self->m_lastLook = Clock::now();
    }
    return result;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        // A null window posts a thread message to the calling thread's own queue.
        if (hwnd == nullptr) {
            return PostTo(snapvue::detail::CurrentQueue(),
                          MakeMsg(nullptr, message, wParam, lParam), ERROR_INVALID_THREAD_ID);
        }
        DWORD threadId = snapvue::detail::WindowThreadId(hwnd);
        return PostTo(threadId == 0 ? nullptr : snapvue::detail::FindQueue(threadId),
                      MakeMsg(hwnd, message, wParam, lParam), ERROR_INVALID_WINDOW_HANDLE);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return PostTo(snapvue::detail::FindQueue(threadId),
                      MakeMsg(nullptr, message, wParam, lParam), ERROR_INVALID_THREAD_ID);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

void PostQuitMessage(int exitCode) {
    std::shared_ptr<ThreadQueue> self = snapvue::detail::CurrentQueue();
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    // Repeated calls keep the flag and overwrite the code, so a single WM_QUIT comes, carrying the
    // last code.
    self->m_quit = true;
    self->m_quitCode = exitCode;
    self->m_changeBits |= QS_POSTMESSAGE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // Quit maps to 0 through the default branch. Nothing cannot come back here, because with wait
    // set Retrieve only stops on a found message or an error.
    switch (Retrieve(msg, hwnd, filterMin, filterMax, true, true)) {
        case Retrieved::Message:
            return 1;
        case Retrieved::Error:
            return -1;
        default:
            return 0;
    }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // Unlike GetMessageW, a peek that finds WM_QUIT reports a message.
    Retrieved found =
        Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false);
    return found == Retrieved::Message || found == Retrieved::Quit ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A timer message with a procedure calls it, passing the current tick count, and returns 0
    // without touching the window.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // A thread message has no procedure to call.
    if (msg->hwnd == nullptr) return 0;
    DWORD threadId = snapvue::detail::WindowThreadId(msg->hwnd);
    if (threadId == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // The called flag is not checked, so the call's result is returned as it is.
    bool called = false;
    return snapvue::detail::CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam,
                                                &called);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool ok = false;
    try {
        return Send(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &ok);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result) {
    bool ok = false;
    LRESULT value = 0;
    try {
        value = Send(hwnd, message, wParam, lParam, flags, timeoutMs, &ok);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Success depends on ok, not on the value, so a procedure that returns 0 still gives 1 here.
    if (!ok) return 0;
    if (result != nullptr) *result = static_cast<DWORD_PTR>(value);
    return 1;
}

BOOL InSendMessage() {
    return snapvue::detail::CurrentQueue()->m_inSendMessage > 0;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || *name == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        ATOM atom = snapvue::detail::AddNameAtom(name);
        if (atom == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    std::shared_ptr<ThreadQueue> self = snapvue::detail::CurrentQueue();
    if (hwnd != nullptr) {
        DWORD owner = snapvue::detail::WindowThreadId(hwnd);
        if (owner != self->m_threadId) {
            SetLastError(owner == 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // For example, 0 or 5 becomes 10 ms; anything above 0x7FFFFFFF is cut down to 0x7FFFFFFF.
    DWORD elapse = std::clamp<DWORD>(elapseMs, 10, 0x7FFFFFFF);
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapse);
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    auto& timers = self->m_timers;
    auto existing = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& timer) {
        return timer.hwnd == hwnd && timer.id == id;
    });
    // An existing timer with the same hwnd and id is overwritten in place, and its period restarts
    // from now.
    if (existing != timers.end()) {
        *existing = TimerEntry{hwnd, id, elapse, proc, due};
        // A window timer with id 0 still returns 1, so the result never looks like failure.
        return hwnd == nullptr ? id : (id != 0 ? id : 1);
    }
    if (hwnd == nullptr) {
        // A new id for thread timers, one not in use.
        do {
            id = self->m_nextTimerId++;
        } while (id == 0 || std::any_of(timers.begin(), timers.end(), [&](const TimerEntry& t) {
                     return t.hwnd == nullptr && t.id == id;
                 }));
    }
    try {
        timers.push_back(TimerEntry{hwnd, id, elapse, proc, due});
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return hwnd == nullptr ? id : (id != 0 ? id : 1);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    // A window's timers live on the queue of the window's owning thread, which may be another
    // thread. Thread timers live only on the caller's queue.
    std::shared_ptr<ThreadQueue> queue =
        hwnd == nullptr ? snapvue::detail::CurrentQueue()
                        : snapvue::detail::FindQueue(snapvue::detail::WindowThreadId(hwnd));
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    auto removed = std::erase_if(queue->m_timers, [&](const TimerEntry& timer) {
        return timer.hwnd == hwnd && timer.id == id;
    });
    if (removed == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace snapvue {

DWORD SetHungThreshold(DWORD ms) {
    // Returns the old threshold; later IsHung calls use the new one.
    return detail::g_hungThresholdMs.exchange(ms);
}

}  // namespace snapvue
