/*
 * Keeps thread mouse hooks in one process-wide table and feeds synthesised mouse messages through
 * them. SetWindowsHookExW appends entries in install order. RunMouseHooks calls only the newest
 * hook of the current thread, and each hook reaches older ones through CallNextHookEx, which asks
 * NextHook for the next entry of the same thread. DeliverMouseMessage queues a message for the
 * window's thread under the dispatcher lock, while DeliverMouseMessageNow runs the hooks and the
 * window procedure at once.
 */
#include "platform/win/hook.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/win/thread.h"
#include "platform/win/thread_queue.h"

namespace {

struct Hook {
    HHOOK handle;
    DWORD threadId;
    HOOKPROC proc;
};

struct HookTable {
    std::mutex lock;
    std::vector<Hook> hooks;  // oldest first
    // The first handle value; it advances by 4 for each installed hook and never goes back.
    ULONG_PTR next = 0x20000;
};

HookTable& Hooks() {
    // Allocated once and never deleted, so the table outlives static destructors that run at exit.
    static HookTable* table = new HookTable;
    return *table;
}

// The procedure of the hook after `after` (null: the newest) in the chain of a thread.
HOOKPROC NextHook(DWORD threadId, HHOOK after, HHOOK* next) {
    HookTable& table = Hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    auto& hooks = table.hooks;
    auto it = hooks.rbegin();
    // Worked case, with hooks oldest first A (thread 1), B (thread 2), C (thread 1): with after
    // null, thread 1 gets C; with after C, the search steps past C to B, skips B as another
    // thread's hook, and returns A.
    if (after != nullptr) {
        it = std::find_if(hooks.rbegin(), hooks.rend(),
                          [after](const Hook& hook) { return hook.handle == after; });
        if (it == hooks.rend()) return nullptr;
        ++it;
    }
    for (; it != hooks.rend(); ++it) {
        if (it->threadId == threadId) {
            *next = it->handle;
            return it->proc;
        }
    }
    return nullptr;
}

MSG MakeMouseMsg(HWND hwnd, UINT message, POINT screenPoint, POINT client) {
    // Only down and double-click messages carry a button flag; every other mouse message gets 0.
    WPARAM buttons = 0;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            buttons = MK_LBUTTON;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            buttons = MK_RBUTTON;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            buttons = MK_MBUTTON;
            break;
        default:
            break;
    }
    return MSG{hwnd,           message,
               buttons,        MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)),
               GetTickCount(), screenPoint};
}

bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

}  // namespace

namespace snapvue::detail {

bool RunMouseHooks(const MSG& msg) {
    if (!IsMouseMessage(msg.message)) return false;
    HHOOK first = nullptr;
    HOOKPROC proc = NextHook(GetCurrentThreadId(), nullptr, &first);
    // Only the newest hook runs here; older ones run only if it calls CallNextHookEx.
    if (proc == nullptr) return false;
    MOUSEHOOKSTRUCT info{msg.pt, msg.hwnd, HTCLIENT, 0};
    return proc(HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&info)) != 0;
}

void RemoveThreadHooks(DWORD threadId) {
    HookTable& table = Hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    std::erase_if(table.hooks, [threadId](const Hook& hook) { return hook.threadId == threadId; });
}

}  // namespace snapvue::detail

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_MOUSE) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        // For 0, the calling thread's own queue supplies the id; FindQueue then confirms that the
        // thread has a queue.
        if (threadId == 0) threadId = snapvue::detail::CurrentQueue()->m_threadId;
        if (!snapvue::detail::FindQueue(threadId)) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return nullptr;
        }
        HookTable& table = Hooks();
        std::lock_guard<std::mutex> guard(table.lock);
        HHOOK handle = reinterpret_cast<HHOOK>(table.next);
        table.hooks.push_back(Hook{handle, threadId, proc});
        // Bumped only after push_back succeeds, so a bad_alloc leaves the counter unchanged.
        table.next += 4;
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    if (hook == nullptr) return 0;
    DWORD threadId = 0;
    {
        HookTable& table = Hooks();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = std::find_if(table.hooks.begin(), table.hooks.end(),
                                  [hook](const Hook& entry) { return entry.handle == hook; });
        if (found == table.hooks.end()) return 0;
        threadId = found->threadId;
    }
    HHOOK next = nullptr;
    HOOKPROC proc = NextHook(threadId, hook, &next);
    return proc != nullptr ? proc(code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    HookTable& table = Hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    if (std::erase_if(table.hooks, [hook](const Hook& entry) { return entry.handle == hook; }) ==
        0) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = snapvue::detail::CursorPoint();
    return TRUE;
}

namespace snapvue {

BOOL DeliverMouseMessage(HWND hwnd, UINT message, POINT screenPoint) {
    if (!IsMouseMessage(message)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT client = screenPoint;
    DWORD threadId = detail::WindowThreadId(hwnd);
    std::shared_ptr<detail::ThreadQueue> queue =
        threadId == 0 ? nullptr : detail::FindQueue(threadId);
    // Both failures give the same error: no live queue for the window's thread, or no client
    // conversion for hwnd.
    if (!queue || !detail::ScreenPointToClient(hwnd, &client)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    detail::SetCursorPoint(screenPoint);
    try {
        std::lock_guard<std::mutex> guard(detail::DispatcherLock());
        // Checked under the dispatcher lock, so a message is not pushed to a queue that ended
        // after FindQueue found it.
        if (!queue->m_alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue->m_input.push_back(MakeMouseMsg(hwnd, message, screenPoint, client));
        // Move and button messages set different change bits, so a wait filtering on QS_MOUSEMOVE
        // or QS_MOUSEBUTTON sees the right kind when Wake rouses the thread.
        queue->m_changeBits |= message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
        queue->Wake();
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL DeliverMouseMessageNow(HWND hwnd, UINT message, POINT screenPoint) {
    if (!IsMouseMessage(message)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD threadId = detail::WindowThreadId(hwnd);
    POINT client = screenPoint;
    if (threadId == 0 || !detail::ScreenPointToClient(hwnd, &client)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    detail::SetCursorPoint(screenPoint);
    MSG msg = MakeMouseMsg(hwnd, message, screenPoint, client);
    // A swallowed message is reported as FALSE, and the window procedure is not called.
    if (detail::RunMouseHooks(msg)) return FALSE;
    bool called = false;
    // The window procedure's result is not used; the return value reflects only whether called was
    // set.
    detail::CallWindowProcedure(hwnd, msg.message, msg.wParam, msg.lParam, &called);
    return called ? TRUE : FALSE;
}

}  // namespace snapvue
