/*
 * Keeps a process-wide table, keyed by thread id, that holds each thread's WH_MOUSE hook handle
 * and the windows registered on that thread with their event firers. Register and unregister
 * change only the calling thread's record. The hook procedure finds the same record, copies the
 * hook handle and a client reference out while locked, and fires the event after unlocking.
 * Clients leaving the table are moved into locals declared outside the guard's scope, so their
 * release runs after the guard is gone.
 */
#include "viewer/mouse_hook.h"

#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/win/critical_section.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"
#include "viewer/user_event_bag.h"

namespace snapvue {
namespace {

// One thread's hook and its windows. count follows the number of entries in clients: it rises only
// for a new window, not for a replaced client, and falls with each removal.
struct ThreadHooks {
    HHOOK hook = nullptr;
    LONG count = 0;
    std::map<HWND, ComPtr<ISSVUserEventFirer>> clients;
};

struct HookTable {
    HookTable() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::map<DWORD, ThreadHooks> threads;
};

// Process-wide and never destroyed: hook procedures may run while the process ends.
HookTable& Table() {
    // Allocated once and never freed, so the table still exists if a hook procedure runs after
    // static destructors.
    static HookTable* table = new HookTable;
    return *table;
}

class TableLock {
public:
    TableLock() { EnterCriticalSection(&Table().lock); }
    ~TableLock() { LeaveCriticalSection(&Table().lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// Windows nest only this deep; a longer parent chain is not followed.
constexpr int kMaxParentDepth = 256;

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    HHOOK hook = nullptr;
    // Held as a ComPtr so the client stays referenced after the guard's scope ends, when the event
    // is fired.
    ComPtr<ISSVUserEventFirer> client;
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    {
        TableLock guard;
        auto thread = Table().threads.find(GetCurrentThreadId());
        // Without a record for this thread there is no hook handle to pass on, and the message is
        // not forwarded.
        if (thread == Table().threads.end()) return 0;
        hook = thread->second.hook;
        if (code == HC_ACTION && info != nullptr) {
            HWND window = info->hwnd;
            // Climbs from the window under the cursor through its parents. A release over a child
            // of a registered window, such as a frame inside it, reaches that window's client
            // after one or more GetParent steps.
            for (int depth = 0; window != nullptr && depth < kMaxParentDepth; ++depth) {
                auto found = thread->second.clients.find(window);
                if (found != thread->second.clients.end()) {
                    client = found->second;
                    break;
                }
                window = GetParent(window);
            }
        }
    }
    if (client && wParam == WM_RBUTTONUP) {
        Variant bag;
        EventBagRows rows;
        rows.emplace_back(L"AbsX", Variant(static_cast<LONG>(info->pt.x)));
        rows.emplace_back(L"AbsY", Variant(static_cast<LONG>(info->pt.y)));
        if (SUCCEEDED(MakeEventBag(rows, bag.Out())) &&
            SUCCEEDED(client->FireUserEvent(SSVHtmlEventsRightClick, SSVUnknownObj, &bag))) {
            // A nonzero return keeps the release from its target window. A failure to build the
            // bag or to fire lets the message pass on.
            return 1;
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

HRESULT RegisterMouseHookWindow(HWND window, ISSVUserEventFirer* client) {
    if (window == nullptr || client == nullptr) return E_POINTER;
    // Declared outside the try block, so a replaced client is released only after the guard has
    // left the lock.
    ComPtr<ISSVUserEventFirer> replaced;
    try {
        TableLock guard;
        const DWORD threadId = GetCurrentThreadId();
        auto& threads = Table().threads;
        auto thread = threads.find(threadId);
        if (thread == threads.end()) {
            // If the hook cannot be installed, E_FAIL returns before any record is created.
            HHOOK hook = SetWindowsHookExW(WH_MOUSE, MouseHookProc, nullptr, threadId);
            if (hook == nullptr) return E_FAIL;
            thread = threads.emplace(threadId, ThreadHooks{}).first;
            thread->second.hook = hook;
        }
        auto found = thread->second.clients.find(window);
        if (found != thread->second.clients.end()) {
            if (IsSameObject(found->second.Get(), client)) return S_FALSE;
            replaced = std::exchange(found->second, ComPtr<ISSVUserEventFirer>(client));
            return S_OK;
        }
        thread->second.clients.emplace(window, ComPtr<ISSVUserEventFirer>(client));
        ++thread->second.count;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterMouseHookWindow(HWND window) {
    std::vector<ComPtr<ISSVUserEventFirer>> released;
    HRESULT result = S_OK;
    {
        TableLock guard;
        auto& threads = Table().threads;
        auto thread = threads.find(GetCurrentThreadId());
        // A null window skips the lookup and goes straight to removing the hook together with all
        // its windows.
        if (window == nullptr) {
            if (thread == threads.end()) return S_FALSE;
        } else {
            if (thread == threads.end()) return E_INVALIDARG;
            auto found = thread->second.clients.find(window);
            if (found == thread->second.clients.end()) return E_INVALIDARG;
            released.push_back(std::move(found->second));
            thread->second.clients.erase(found);
            --thread->second.count;
            if (thread->second.count > 0) return S_OK;
        }
        // The record is erased even when the hook cannot be removed. The failure only changes the
        // returned code.
        if (!UnhookWindowsHookEx(thread->second.hook)) result = HRESULT_FROM_WIN32(GetLastError());
        for (auto& entry : thread->second.clients) released.push_back(std::move(entry.second));
        threads.erase(thread);
    }
    return result;
}

LONG MouseHookWindowCount() {
    TableLock guard;
    auto thread = Table().threads.find(GetCurrentThreadId());
    return thread == Table().threads.end() ? 0 : thread->second.count;
}

}  // namespace snapvue
