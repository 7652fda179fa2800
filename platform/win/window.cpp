/*
 * Keeps every window and window class of the process in one table under one mutex: the
 * parent-child tree, top-level order, position, size, style, text and extra bytes. Public
 * functions look a window up by handle under that lock, change it, and release the lock before any
 * window procedure is called, since procedures call back into these functions. Creation sends
 * WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE in that order. Destruction marks the subtree, sends
 * WM_DESTROY parents first and WM_NCDESTROY children first, then removes each window and makes its
 * thread's queue forget it. Positions are kept relative to the parent's client area and turned
 * into screen coordinates by summing origins up the parent chain.
 */
#include "platform/win/window.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/win/thread.h"
#include "platform/win/thread_queue.h"

namespace {

// A registered class. windows counts its live windows, so that UnregisterClassW can refuse to
// remove a class still in use.
struct WindowClass {
    std::wstring name;
    std::wstring key;  // lower case
    ATOM atom = 0;
    // A copy of the registration with lpszClassName cleared, since the caller's string is not
    // kept; name holds the copy instead.
    WNDCLASSEXW info{};
    int windows = 0;
};

// One window. x and y are relative to the parent's client area, or to the screen for a window
// without a parent.
struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    DWORD threadId = 0;
    // Null for top-level and message-only windows, and for windows whose parent was removed.
    HWND parent = nullptr;
    // A message-only window sits in no sibling list, so hit testing never finds it.
    bool messageOnly = false;
    // Oldest first, like topLevel. Hit testing walks this list from the back.
    std::vector<HWND> children;
    LONG x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::wstring text;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    // cbWndExtra bytes, zeroed at creation and reached through the Get/SetWindowLong indexes.
    std::vector<BYTE> extra;
    // The bounding box of everything invalidated. It counts as empty when right <= left or bottom
    // <= top.
    RECT invalid{};
    // Set on a whole subtree when DestroyWindow starts, so that a nested DestroyWindow returns
    // TRUE without sending its messages again.
    bool destroying = false;
};

struct WindowTable {
    std::mutex lock;
    std::map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevel;  // oldest first; the newest is on top
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Handle values start at 0x10000 and step by 4, so the first window is 0x10000 and the second
    // 0x10004. Values are not reused.
    ULONG_PTR next = 0x10000;
};

WindowTable& Table() {
    // Never deleted, like the sync namespace, so the table outlives static destruction.
    static WindowTable* table = new WindowTable;
    return *table;
}

// Under the table lock.
Window* Find(HWND hwnd) {
    auto& windows = Table().windows;
    auto found = windows.find(hwnd);
    return found == windows.end() ? nullptr : found->second.get();
}

template <class T>
T BadWindow(T result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

bool IsAtom(LPCWSTR name) {
    // A class-name pointer below 0x10000 carries an atom value, not a string.
    return reinterpret_cast<ULONG_PTR>(name) < 0x10000;
}

// Under the table lock: the class for a name or atom, preferring one of the instance.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance, bool exact) {
    if (name == nullptr) return nullptr;
    std::shared_ptr<WindowClass> byName;
    auto& classes = Table().classes;
    // String names are compared through lower-case keys, so "Foo" and "FOO" name the same class.
    std::wstring key = IsAtom(name) ? std::wstring() : snapvue::ToLower(name);
    for (const auto& entry : classes) {
        bool same = IsAtom(name)
                        ? entry->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                        : entry->key == key;
        if (!same) continue;
        // A class of the same instance wins at once. Otherwise, unless exact is set, the first
        // class registered with that name is used; for example, a class registered by A and by B,
        // looked up with C, gives A's.
        if (entry->info.hInstance == instance) return entry;
        if (!byName) byName = entry;
    }
    return exact ? nullptr : byName;
}

// Under the table lock: screen position of the window's client origin.
POINT Origin(const Window* window) {
    POINT origin{0, 0};
    while (window != nullptr) {
        origin.x += window->x;
        origin.y += window->y;
        window = window->parent != nullptr ? Find(window->parent) : nullptr;
    }
    return origin;
}

// Caller holds the table lock. When the parent is already gone there is no list to erase from, and
// only the window's own fields are cleared.
void Unlink(Window* window) {
    WindowTable& table = Table();
    std::vector<HWND>* siblings = &table.topLevel;
    if (window->parent != nullptr) {
        Window* parent = Find(window->parent);
        siblings = parent != nullptr ? &parent->children : nullptr;
    }
    if (siblings != nullptr) std::erase(*siblings, window->hwnd);
    window->parent = nullptr;
    window->messageOnly = false;
}

// Under the table lock; may throw bad_alloc before anything changes.
void Link(Window* window, HWND parent, bool messageOnly) {
    WindowTable& table = Table();
    // The caller must have checked that parent exists. Reserving first makes the only step that
    // can throw come before any change, so the later push_back cannot fail halfway.
    std::vector<HWND>& siblings = parent != nullptr ? Find(parent)->children : table.topLevel;
    if (!messageOnly) siblings.reserve(siblings.size() + 1);
    Unlink(window);
    window->parent = parent;
    window->messageOnly = messageOnly;
    if (!messageOnly) siblings.push_back(window->hwnd);
}

// Takes the table lock itself. Children are not removed; they only lose their parent. The class's
// window count goes down.
void Remove(HWND hwnd) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return;
    Unlink(window);
    for (HWND child : window->children) {
        if (Window* orphan = Find(child)) orphan->parent = nullptr;
    }
    --window->windowClass->windows;
    table.windows.erase(hwnd);
}

// Sends a message to one of the calling thread's windows.
LRESULT Call(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool called = false;
    return snapvue::detail::CallWindowProcedure(hwnd, message, wParam, lParam, &called);
}

// Under the table lock: the window's subtree, parents before children.
void CollectSubtree(Window* window, std::vector<HWND>* out) {
    // Preorder, so DestroyWindow can send WM_DESTROY parents first and walk the list backwards for
    // WM_NCDESTROY.
    out->push_back(window->hwnd);
    for (HWND child : window->children) {
        if (Window* found = Find(child)) CollectSubtree(found, out);
    }
}

// The queue is found before the dispatcher lock is taken. If the owning thread has already ended
// there is nothing to forget.
void ForgetWindowInQueue(DWORD threadId, HWND hwnd) {
    std::shared_ptr<snapvue::detail::ThreadQueue> queue = snapvue::detail::FindQueue(threadId);
    if (!queue) return;
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    snapvue::detail::ForgetWindow(*queue, hwnd);
}

// Under the table lock: the value at index, false for a bad index.
bool ReadLong(Window* window, int index, LONG_PTR* value) {
    // Named indexes are tried first. Anything else is a byte offset into extra. For example, with
    // 16 extra bytes and an 8-byte LONG_PTR, offsets 0 to 8 are valid and 9 fails.
    switch (index) {
        case GWLP_WNDPROC:
            *value = reinterpret_cast<LONG_PTR>(window->proc);
            return true;
        case GWLP_HINSTANCE:
            *value = reinterpret_cast<LONG_PTR>(window->instance);
            return true;
        case GWLP_ID:
            *value = window->id;
            return true;
        case GWL_STYLE:
            *value = static_cast<LONG>(window->style);
            return true;
        case GWL_EXSTYLE:
            *value = static_cast<LONG>(window->exStyle);
            return true;
        case GWLP_USERDATA:
            *value = window->userData;
            return true;
        default:
            break;
    }
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
        return false;
    }
    // memcpy is used because the offset need not be aligned for LONG_PTR.
    std::memcpy(value, window->extra.data() + index, sizeof(LONG_PTR));
    return true;
}

bool WriteLong(Window* window, int index, LONG_PTR value) {
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is refused; SetWindowLongPtrW then reports ERROR_INVALID_PARAMETER.
            if (value == 0) return false;
            window->proc = reinterpret_cast<WNDPROC>(value);
            return true;
        case GWLP_HINSTANCE:
            window->instance = reinterpret_cast<HINSTANCE>(value);
            return true;
        case GWLP_ID:
            window->id = value;
            return true;
        case GWL_STYLE:
            window->style = static_cast<DWORD>(value);
            return true;
        case GWL_EXSTYLE:
            window->exStyle = static_cast<DWORD>(value);
            return true;
        case GWLP_USERDATA:
            window->userData = value;
            return true;
        default:
            break;
    }
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
        return false;
    }
    std::memcpy(window->extra.data() + index, &value, sizeof(LONG_PTR));
    return true;
}

}  // namespace

namespace snapvue::detail {

DWORD WindowThreadId(HWND hwnd) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    return window != nullptr ? window->threadId : 0;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* called) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        // Only the pointer is read under the lock. The procedure runs without it, so it can call
        // back into these functions without blocking on the table mutex.
        if (Window* window = Find(hwnd)) proc = window->proc;
    }
    *called = proc != nullptr;
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// Removes a thread's windows without sending them any message. Handles are collected first, then
// erased, so the map is not changed while being iterated. Children owned by other threads stay,
// with their parent cleared.
void RemoveThreadWindows(DWORD threadId) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    std::vector<HWND> owned;
    for (const auto& [hwnd, window] : table.windows) {
        if (window->threadId == threadId) owned.push_back(hwnd);
    }
    for (HWND hwnd : owned) {
        Window* window = Find(hwnd);
        Unlink(window);
        for (HWND child : window->children) {
            if (Window* orphan = Find(child)) orphan->parent = nullptr;
        }
        --window->windowClass->windows;
        table.windows.erase(hwnd);
    }
}

bool ScreenPointToClient(HWND hwnd, POINT* point) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return false;
    POINT origin = Origin(window);
    // Screen to client is the reverse of ClientToScreen: subtract the summed origin.
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

}  // namespace snapvue::detail

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    // Atoms and empty names are refused as class names, as are negative extra-byte counts.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        IsAtom(windowClass->lpszClassName) || *windowClass->lpszClassName == L'\0' ||
        windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        WindowTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        // Only the same name with the same instance counts as a duplicate; another instance may
        // register the same name.
        if (FindClass(windowClass->lpszClassName, windowClass->hInstance, true)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        auto entry = std::make_shared<WindowClass>();
        entry->name = windowClass->lpszClassName;
        entry->key = snapvue::ToLower(entry->name);
        entry->info = *windowClass;
        entry->info.lpszClassName = nullptr;
        // AddNameAtom gives the same atom for the same name, so classes of different instances
        // share it.
        entry->atom = snapvue::detail::AddNameAtom(windowClass->lpszClassName);
        // An atom of 0 means the range is used up; the entry is dropped before it is stored.
        if (entry->atom == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        table.classes.push_back(entry);
        return entry->atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Unregistering needs the exact instance that registered the class.
    std::shared_ptr<WindowClass> entry = FindClass(className, instance, true);
    if (!entry) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (entry->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(table.classes, entry);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass) {
    if (windowClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(Table().lock);
    // Lookup falls back to a class of another instance. The atom is returned as the nonzero BOOL.
    std::shared_ptr<WindowClass> entry = FindClass(className, instance, false);
    if (!entry) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = entry->info;
    // The caller's own name argument, possibly an atom value, is put back in place of the cleared
    // pointer.
    windowClass->lpszClassName = className;
    return entry->atom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    HWND hwnd = nullptr;
    try {
        // The queue is created, if needed, before the table lock is taken.
        DWORD threadId = snapvue::detail::CurrentQueue()->m_threadId;
        const bool messageOnly = parent == HWND_MESSAGE;
        HWND realParent = messageOnly ? nullptr : parent;
        WindowTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        std::shared_ptr<WindowClass> windowClass = FindClass(className, instance, false);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // An unknown parent fails with ERROR_INVALID_WINDOW_HANDLE.
        if (realParent != nullptr && Find(realParent) == nullptr) return BadWindow<HWND>(nullptr);
        // WS_CHILD needs a real parent, except for a message-only window.
        if ((style & WS_CHILD) != 0 && realParent == nullptr && !messageOnly) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto window = std::make_shared<Window>();
        window->hwnd = reinterpret_cast<HWND>(table.next);
        window->windowClass = windowClass;
        window->threadId = threadId;
        window->x = x == CW_USEDEFAULT ? 0 : x;
        window->y = x == CW_USEDEFAULT ? 0 : y;
        window->width = width == CW_USEDEFAULT ? 0 : width;
        window->height = width == CW_USEDEFAULT ? 0 : height;
        // A message-only window is never visible.
        window->style = messageOnly ? style & ~WS_VISIBLE : style;
        window->exStyle = exStyle;
        window->text = windowName != nullptr ? windowName : L"";
        window->proc = windowClass->info.lpfnWndProc;
        window->id = reinterpret_cast<LONG_PTR>(menu);
        window->instance = instance;
        window->extra.assign(static_cast<std::size_t>(windowClass->info.cbWndExtra), 0);
        // Inserted before Link. If Link throws, the entry is taken out again, so a failed creation
        // leaves nothing behind.
        table.windows.emplace(window->hwnd, window);
        try {
            Link(window.get(), realParent, messageOnly);
        } catch (...) {
            table.windows.erase(window->hwnd);
            throw;
        }
        // The handle counter and class count advance only once the window is fully linked.
        table.next += 4;
        ++windowClass->windows;
        hwnd = window->hwnd;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    // Filled from the raw arguments, so CW_USEDEFAULT and HWND_MESSAGE reach the procedure as
    // given.
    CREATESTRUCTW create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // A zero from WM_NCCREATE aborts creation. WM_NCDESTROY is sent without WM_DESTROY, and the
    // window is removed directly along with its queued messages and timers.
    if (!Call(hwnd, WM_NCCREATE, 0, createParam)) {
        Call(hwnd, WM_NCDESTROY, 0, 0);
        Remove(hwnd);
        ForgetWindowInQueue(GetCurrentThreadId(), hwnd);
        return nullptr;
    }
    // A return of -1 goes through DestroyWindow, so WM_DESTROY and WM_NCDESTROY are both sent.
    if (Call(hwnd, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT rect{};
    // The procedure may already have destroyed the window while handling WM_CREATE.
    if (!GetClientRect(hwnd, &rect)) return nullptr;  // destroyed while being created
    // MAKELPARAM keeps 16 bits of each value. For example, a 800 by 600 client gives 600 in the
    // high word and 800 in the low word.
    Call(hwnd, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(rect.right), static_cast<WORD>(rect.bottom)));
    POINT origin{0, 0};
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        if (Window* window = Find(hwnd)) origin = POINT{window->x, window->y};
    }
    Call(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    // The procedure may destroy the window during WM_SIZE or WM_MOVE, in which case null is
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> subtree;
    try {
        std::lock_guard<std::mutex> guard(Table().lock);
        Window* window = Find(hwnd);
        if (window == nullptr) return BadWindow(FALSE);
        // Only the owning thread may destroy a window.
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (window->destroying) return TRUE;
        CollectSubtree(window, &subtree);
        // The whole subtree is marked under the lock before any message goes out, so DestroyWindow
        // calls made from WM_DESTROY handlers return early.
        for (HWND member : subtree) Find(member)->destroying = true;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Parents receive WM_DESTROY before their children.
    for (HWND member : subtree) SendMessageW(member, WM_DESTROY, 0, 0);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        // The owner is read before Remove, since WindowThreadId returns 0 afterwards.
        DWORD threadId = snapvue::detail::WindowThreadId(*it);
        SendMessageW(*it, WM_NCDESTROY, 0, 0);
        Remove(*it);
        if (threadId != 0) ForgetWindowInQueue(threadId, *it);
    }
    return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // TRUE lets creation go on; any message not listed here returns 0.
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            try {
                std::lock_guard<std::mutex> guard(Table().lock);
                Window* window = Find(hwnd);
                if (window == nullptr) return BadWindow<LRESULT>(FALSE);
                window->text = text != nullptr ? text : L"";
                return TRUE;
            } catch (const std::bad_alloc&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
        }
        case WM_GETTEXT: {
            auto buffer = reinterpret_cast<LPWSTR>(lParam);
            if (buffer == nullptr || wParam == 0) return 0;
            std::lock_guard<std::mutex> guard(Table().lock);
            Window* window = Find(hwnd);
            if (window == nullptr) return BadWindow<LRESULT>(0);
            // At most wParam - 1 characters are copied, plus the terminator. For example, "Hello"
            // with wParam 3 gives "He" and returns 2.
            std::size_t count = std::min<std::size_t>(window->text.size(), wParam - 1);
            std::wmemcpy(buffer, window->text.data(), count);
            buffer[count] = L'\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> guard(Table().lock);
            Window* window = Find(hwnd);
            return window != nullptr ? static_cast<LRESULT>(window->text.size()) : 0;
        }
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// A window counts as live when WindowThreadId finds a nonzero owner for it.
BOOL IsWindow(HWND hwnd) {
    return snapvue::detail::WindowThreadId(hwnd) != 0;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow<HWND>(nullptr);
    return window->parent;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    try {
        std::lock_guard<std::mutex> guard(Table().lock);
        Window* window = Find(hwnd);
        if (window == nullptr) return BadWindow<HWND>(nullptr);
        const bool messageOnly = newParent == HWND_MESSAGE;
        HWND realParent = messageOnly ? nullptr : newParent;
        if (realParent != nullptr) {
            Window* ancestor = Find(realParent);
            if (ancestor == nullptr) return BadWindow<HWND>(nullptr);
            // Walks up from the new parent, so making a window a child of itself or of any of its
            // descendants fails.
            for (; ancestor != nullptr;
                 ancestor = ancestor->parent != nullptr ? Find(ancestor->parent) : nullptr) {
                if (ancestor == window) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return nullptr;
                }
            }
        }
        // The previous parent is null for a top-level window, the same value a failure returns.
        HWND previous = window->parent;
        Link(window, realParent, messageOnly);
        return previous;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow<HWND>(nullptr);
    // GA_ROOT and GA_ROOTOWNER give the same result, since owners are not tracked. The walk stops
    // at a missing parent.
    if (flags == GA_PARENT) return window->parent;
    if (flags != GA_ROOT && flags != GA_ROOTOWNER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    while (window->parent != nullptr) {
        Window* parent = Find(window->parent);
        if (parent == nullptr) break;
        window = parent;
    }
    return window->hwnd;
}

BOOL IsChild(HWND parent, HWND child) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(child);
    // Any ancestor counts, not only the direct parent.
    while (window != nullptr && window->parent != nullptr) {
        if (window->parent == parent) return TRUE;
        window = Find(window->parent);
    }
    return FALSE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT origin = Origin(window);
    *rect = RECT{origin.x, origin.y, origin.x + window->width, origin.y + window->height};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT origin = Origin(window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return snapvue::detail::ScreenPointToClient(hwnd, point) ? TRUE : BadWindow(FALSE);
}

namespace {

// Under the table lock: the deepest visible window at point (relative to the parent's client).
HWND ChildAt(const std::vector<HWND>& windows, POINT point) {
    // The newest child is tried first. A disabled window under the point ends the search with
    // null, so the window one level up receives the point.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = Find(*it);
        if (window == nullptr || (window->style & WS_VISIBLE) == 0) continue;
        if (point.x < window->x || point.y < window->y || point.x >= window->x + window->width ||
            point.y >= window->y + window->height) {
            continue;
        }
        if ((window->style & WS_DISABLED) != 0) return nullptr;
        HWND inner = ChildAt(window->children, POINT{point.x - window->x, point.y - window->y});
        return inner != nullptr ? inner : window->hwnd;
    }
    return nullptr;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
    std::lock_guard<std::mutex> guard(Table().lock);
    // Top-level windows are tried newest first. Message-only windows are not in this list, so they
    // are never returned.
    for (auto it = Table().topLevel.rbegin(); it != Table().topLevel.rend(); ++it) {
        Window* window = Find(*it);
        if (window == nullptr || (window->style & WS_VISIBLE) == 0) continue;
        if (point.x < window->x || point.y < window->y || point.x >= window->x + window->width ||
            point.y >= window->y + window->height) {
            continue;
        }
        HWND inner = ChildAt(window->children, POINT{point.x - window->x, point.y - window->y});
        if (inner != nullptr) return inner;
        // A disabled child under the point: the parent gets it.
        return window->hwnd;
    }
    return nullptr;
}

// The repaint argument is ignored.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The z-order argument is ignored. Changes are made under the lock. Afterwards messages are sent
// only for what actually changed, in the order WM_SHOWWINDOW, WM_SIZE, WM_MOVE.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    bool moved = false, sized = false, visibilityChanged = false, visible = false;
    LONG newX = 0, newY = 0, newWidth = 0, newHeight = 0;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        Window* window = Find(hwnd);
        if (window == nullptr) return BadWindow(FALSE);
        if ((flags & SWP_NOMOVE) == 0 && (window->x != x || window->y != y)) {
            window->x = x;
            window->y = y;
            moved = true;
        }
        if ((flags & SWP_NOSIZE) == 0 && (window->width != cx || window->height != cy)) {
            // Negative sizes are stored as 0.
            window->width = std::max(cx, 0);
            window->height = std::max(cy, 0);
            sized = true;
        }
        DWORD style = window->style;
        // SWP_SHOWWINDOW has no effect on a message-only window. When both flags are given, hide
        // is applied last and wins.
        if ((flags & SWP_SHOWWINDOW) != 0 && !window->messageOnly) style |= WS_VISIBLE;
        if ((flags & SWP_HIDEWINDOW) != 0) style &= ~WS_VISIBLE;
        visibilityChanged = style != window->style;
        window->style = style;
        visible = (style & WS_VISIBLE) != 0;
        newX = window->x;
        newY = window->y;
        newWidth = window->width;
        newHeight = window->height;
    }
    if (visibilityChanged) SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (sized) {
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(newWidth), static_cast<WORD>(newHeight)));
    }
    if (moved) {
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(newX), static_cast<WORD>(newY)));
    }
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible = false, changed = false;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        Window* window = Find(hwnd);
        if (window == nullptr) return BadWindow(FALSE);
        wasVisible = (window->style & WS_VISIBLE) != 0;
        // Any command other than SW_HIDE shows the window. The return value is the visibility
        // before the call.
        bool show = command != SW_HIDE && !window->messageOnly;
        changed = show != wasVisible;
        if (show) {
            window->style |= WS_VISIBLE;
        } else {
            window->style &= ~WS_VISIBLE;
        }
    }
    // wParam is TRUE when the window has just become visible.
    if (changed) SendMessageW(hwnd, WM_SHOWWINDOW, wasVisible ? FALSE : TRUE, 0);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return FALSE;
    // A window is visible only if it and all of its ancestors carry WS_VISIBLE.
    for (; window != nullptr; window = window->parent != nullptr ? Find(window->parent) : nullptr) {
        if ((window->style & WS_VISIBLE) == 0) return FALSE;
    }
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled = false;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        Window* window = Find(hwnd);
        if (window == nullptr) return BadWindow(FALSE);
        wasDisabled = (window->style & WS_DISABLED) != 0;
        if (enable) {
            window->style &= ~WS_DISABLED;
        } else {
            window->style |= WS_DISABLED;
        }
    }
    // WM_ENABLE goes out only when the state changes; for example, a disabled window enabled with
    // TRUE gets it. The return value is the previous disabled state.
    if (wasDisabled == (enable != FALSE)) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    return (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(0);
    // A maxCount below 1 leaves no room for the terminator.
    if (className == nullptr || maxCount < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::wstring& name = window->windowClass->name;
    std::size_t count = std::min<std::size_t>(name.size(), static_cast<std::size_t>(maxCount) - 1);
    std::wmemcpy(className, name.data(), count);
    className[count] = L'\0';
    return static_cast<int>(count);
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    DWORD owner = snapvue::detail::WindowThreadId(hwnd);
    if (owner == 0) return BadWindow(0);
    if (text == nullptr || maxCount < 1) return 0;
    // For a window of the calling thread the text is read through its procedure. Another thread's
    // window is read directly with DefWindowProcW, bypassing its procedure. text[0] is cleared
    // first, so a procedure that ignores WM_GETTEXT leaves an empty string.
    if (owner == GetCurrentThreadId()) {
        text[0] = L'\0';
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                             reinterpret_cast<LPARAM>(text)));
    }
    return static_cast<int>(DefWindowProcW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                           reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    DWORD owner = snapvue::detail::WindowThreadId(hwnd);
    if (owner == 0) return BadWindow(0);
    if (owner == GetCurrentThreadId()) {
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    }
    return static_cast<int>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) return BadWindow(FALSE);
    // Succeeds only if the procedure returns nonzero for WM_SETTEXT.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL) {
    // A null window succeeds without doing anything.
    if (hwnd == nullptr) return TRUE;
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    // A null rect means the whole client area. Empty rectangles are ignored. Otherwise the union
    // is a bounding box; for example, (0,0,10,10) plus (20,20,30,30) gives (0,0,30,30).
    RECT added = rect != nullptr ? *rect : RECT{0, 0, window->width, window->height};
    if (added.right <= added.left || added.bottom <= added.top) return TRUE;
    RECT& invalid = window->invalid;
    if (invalid.right <= invalid.left || invalid.bottom <= invalid.top) {
        invalid = added;
    } else {
        invalid =
            RECT{std::min(invalid.left, added.left), std::min(invalid.top, added.top),
                 std::max(invalid.right, added.right), std::max(invalid.bottom, added.bottom)};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    if (rect != nullptr) *rect = window->invalid;
    const RECT& invalid = window->invalid;
    return invalid.right > invalid.left && invalid.bottom > invalid.top ? TRUE : FALSE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT rect) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow(FALSE);
    const RECT& invalid = window->invalid;
    // A rectangle that does not cover the whole invalid area leaves it unchanged.
    if (rect == nullptr || (rect->left <= invalid.left && rect->top <= invalid.top &&
                            rect->right >= invalid.right && rect->bottom >= invalid.bottom)) {
        window->invalid = RECT{};
    }
    return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow<LONG_PTR>(0);
    LONG_PTR value = 0;
    if (!ReadLong(window, index, &value)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Window* window = Find(hwnd);
    if (window == nullptr) return BadWindow<LONG_PTR>(0);
    LONG_PTR previous = 0;
    // The read comes first, both to return the previous value and to check the index before
    // anything is written.
    if (!ReadLong(window, index, &previous) || !WriteLong(window, index, value)) {
        SetLastError(index == GWLP_WNDPROC ? ERROR_INVALID_PARAMETER : ERROR_INVALID_INDEX);
        return 0;
    }
    return previous;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    // Both the value passed in and the value returned go through LONG.
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    DWORD threadId = snapvue::detail::WindowThreadId(hwnd);
    if (threadId == 0) return BadWindow<DWORD>(0);
    // Every window belongs to this process, so the process id is always the caller's own.
    if (processId != nullptr) *processId = GetCurrentProcessId();
    return threadId;
}
