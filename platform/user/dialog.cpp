/*
 * Builds headless dialog windows from text templates and runs them. CreateDialogFor parses the
 * RT_DIALOG resource, creates a dialog-class window that owns a heap DialogState stored in its
 * window data, creates the controls, installs the dialog procedure and sends WM_INITDIALOG.
 * DialogWindowProc offers each message to that procedure first and frees the state on
 * WM_NCDESTROY. DialogBoxParamW adds a per-thread modal loop that polls the state's ended flag,
 * which EndDialog sets. Thread-local lists of live and modal dialogs serve ChildDialog and
 * GetActiveWindow, and string tables come from an RT_STRING text resource.
 */
#include "platform/user/dialog.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/base/utf8.h"
#include "platform/user/dialog_template.h"
#include "platform/win/thread.h"

namespace {

// Last-error values set for a missing control id (GetDlgItem) and for a template that does not
// parse (CreateDialogFor).
constexpr LONG kErrorControlIdNotFound = 1421;
constexpr LONG kErrorInvalidData = 13;
// Where the dialog's own state lives in its window data, after the public slots.
constexpr int kStateOffset = 24;

// The dialog window owns this from WM_NCCREATE until WM_NCDESTROY deletes it; ended and result
// carry EndDialog's outcome to the modal loop, and controls keeps the template's controls in
// creation order.
struct DialogState {
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND owner = nullptr;
    std::vector<HWND> controls;
};

// Modal dialogs whose loop is running on this thread, newest last.
thread_local std::vector<HWND> t_modalDialogs;
// The thread's dialogs, oldest first.
thread_local std::vector<HWND> t_dialogs;
// Window recorded by SetActiveWindow; it is reported only when no modal dialog of this thread is
// live.
thread_local HWND t_activeWindow = nullptr;

// The state the last dialog window of this thread took over (it frees it when destroyed).
thread_local void* t_attachedState = nullptr;

// Gives a state pointer only for windows of the dialog class, so controls and other windows give
// null. It is also null once WM_NCDESTROY has cleared the slot, which is how callers detect a
// dialog that is gone.
DialogState* State(HWND dialog) {
    wchar_t name[16] = {};
    if (GetClassNameW(dialog, name, 16) == 0 || std::wstring_view(name) != kDialogClassName) {
        return nullptr;
    }
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, kStateOffset));
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation parameter is stored before any other message. t_attachedState marks that this
    // window now owns the state, so CreateDialogFor knows whether a failed creation has already
    // freed it.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, kStateOffset, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        t_attachedState = create->lpCreateParams;
    }
    // The procedure is null until CreateDialogFor installs it after the controls exist, so
    // creation messages fall through to the defaults below.
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
    if (proc != nullptr) {
        // The slot is cleared for each message, so a procedure that returns nonzero without
        // setting it yields 0 rather than a stale value. For WM_INITDIALOG, the procedure's own
        // return value is the result instead.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, message, wParam, lParam);
        if (handled != 0) {
            return message == WM_INITDIALOG ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
        }
    }
    switch (message) {
        case WM_CLOSE:
            // As a dialog does: closing is Cancel.
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        case WM_INITDIALOG:
            return TRUE;
        // This is the window's last message. It removes the window from t_dialogs, frees the state
        // and zeroes the slot; State then returns null, which the modal loop uses to notice a
        // dialog destroyed while it runs.
        case WM_NCDESTROY:
            t_dialogs.erase(std::remove(t_dialogs.begin(), t_dialogs.end(), hwnd), t_dialogs.end());
            delete reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, kStateOffset));
            SetWindowLongPtrW(hwnd, kStateOffset, 0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Registers the dialog class once per process; a class that already exists counts as success.
// Success also requires the standard controls to register.
bool RegisterDialogClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_GLOBALCLASS;
        windowClass.lpfnWndProc = DialogWindowProc;
        // The extra bytes end one pointer past kStateOffset. On a 64-bit build that is 24 + 8 =
        // 32, covering the public slots at 0, 8 and 16 and the state slot at 24.
        windowClass.cbWndExtra = kStateOffset + static_cast<int>(sizeof(LONG_PTR));
        windowClass.lpszClassName = kDialogClassName;
        registered =
            RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return registered && snapvue::RegisterStandardControls();
}

// Returns an empty view with a null data pointer when the resource is missing or cannot be loaded,
// so callers can tell "absent" apart from "present".
std::string_view ResourceText(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(instance, name, type);
    if (found == nullptr) return {};
    HGLOBAL data = LoadResource(instance, found);
    if (data == nullptr) return {};
    return std::string_view(static_cast<const char*>(LockResource(data)),
                            SizeofResource(instance, found));
}

// Shared by the modeless and modal forms. On every failure after the window exists, the dialog is
// destroyed, which frees its state.
HWND CreateDialogFor(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                     LPARAM initParam, bool modal) {
    if (proc == nullptr || templateName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!RegisterDialogClass()) return nullptr;
    // Cleared so that a missing resource leaves the last error of the resource lookup, not an
    // older one.
    SetLastError(ERROR_SUCCESS);
    std::string_view text = ResourceText(instance, templateName, RT_DIALOG);
    if (text.data() == nullptr) return nullptr;
    std::optional<snapvue::DialogTemplate> parsed;
    try {
        // No message is requested; any parse failure becomes the invalid-data error below.
        parsed = snapvue::ParseDialogTemplate(text, nullptr);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!parsed) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    auto* state = new (std::nothrow) DialogState;
    if (state == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    state->modal = modal;
    // Reset so that after CreateWindowExW it equals state only if WM_NCCREATE took ownership.
    t_attachedState = nullptr;
    // A child template makes parent the window's parent and records no owner. Otherwise the window
    // is top-level and parent is kept as its owner.
    const bool child = (parsed->style & WS_CHILD) != 0;
    state->owner = child ? nullptr : parent;
    // Always created hidden, whatever the template says; it is shown only after WM_INITDIALOG.
    HWND dialog = CreateWindowExW(WS_EX_CONTROLPARENT, kDialogClassName, parsed->title.c_str(),
                                  parsed->style & ~WS_VISIBLE, 0, 0, parsed->width, parsed->height,
                                  child ? parent : nullptr, nullptr, instance, state);
    if (dialog == nullptr) {
        // If WM_NCCREATE ran, destruction has already freed the state, so deleting it here would
        // free it twice.
        if (t_attachedState != state) delete state;
        return nullptr;
    }
    try {
        t_dialogs.push_back(dialog);
        for (const snapvue::DialogItemTemplate& item : parsed->items) {
            // The control id travels in the menu parameter; GetDlgItem later reads it back as
            // GWLP_ID.
            HWND control = CreateWindowExW(0, item.className.c_str(), item.text.c_str(), item.style,
                                           item.x, item.y, item.width, item.height, dialog,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                           instance, nullptr);
            if (control == nullptr) {
                DestroyWindow(dialog);
                return nullptr;
            }
            state->controls.push_back(control);
        }
    } catch (const std::bad_alloc&) {
        DestroyWindow(dialog);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Installed only now, so the procedure first sees the dialog once all its controls exist.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HWND first = state->controls.empty() ? nullptr : state->controls.front();
    // wParam is the first control in template order, or null for a template without controls.
    SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The procedure may have destroyed the dialog during WM_INITDIALOG; in that case null is
    // returned.
    if (IsWindow(dialog) && (parsed->style & WS_VISIBLE) != 0) ShowWindow(dialog, SW_SHOW);
    return IsWindow(dialog) ? dialog : nullptr;
}

// Guards the process-wide observer, which any thread may replace while other threads' modal
// dialogs read it.
std::mutex& ObserverLock() {
    static std::mutex lock;
    return lock;
}

snapvue::ModalDialogObserver& Observer() {
    static snapvue::ModalDialogObserver observer;
    return observer;
}

}  // namespace

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
    return CreateDialogFor(instance, templateName, parent, proc, initParam, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
    // Decided before creation: only an enabled owner on this thread is disabled, so an owner that
    // was already disabled stays disabled afterwards.
    const bool disableOwner = owner != nullptr && IsWindow(owner) &&
                              GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId() &&
                              IsWindowEnabled(owner);
    HWND dialog = CreateDialogFor(instance, templateName, owner, proc, initParam, true);
    if (dialog == nullptr) return -1;
    if (disableOwner) EnableWindow(owner, FALSE);
    try {
        t_modalDialogs.push_back(dialog);
    } catch (const std::bad_alloc&) {
        DestroyWindow(dialog);
        if (disableOwner) EnableWindow(owner, TRUE);
        return -1;
    }
    DialogState* state = State(dialog);
    // The observer is skipped when the procedure already ended or destroyed the dialog during
    // WM_INITDIALOG.
    if (state != nullptr && !state->ended) {
        // Copied under the lock and called outside it, so the observer may call
        // SetModalDialogObserver without deadlocking on the non-recursive mutex.
        snapvue::ModalDialogObserver observer;
        {
            std::lock_guard<std::mutex> guard(ObserverLock());
            observer = Observer();
        }
        if (observer) observer(dialog);
    }
    INT_PTR result = 0;
    // The ended flag is checked before each wait, so an EndDialog from WM_INITDIALOG or from the
    // observer ends the loop without reading a message.
    for (;;) {
        state = State(dialog);
        if (state == nullptr) break;  // destroyed behind the loop's back
        if (state->ended) {
            result = state->result;
            break;
        }
        MSG message;
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // WM_QUIT is consumed here, so it is posted again with the same exit code for the
            // thread's outer loop; the result stays 0.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Runs on every exit path: the dialog leaves the modal list and is destroyed if still alive,
    // and the owner is re-enabled only if this call disabled it and it still exists.
    t_modalDialogs.erase(std::remove(t_modalDialogs.begin(), t_modalDialogs.end(), dialog),
                         t_modalDialogs.end());
    if (IsWindow(dialog)) DestroyWindow(dialog);
    if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* state = State(dialog);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Stored for both forms, but only the modal loop reads it.
    state->result = result;
    if (state->modal) {
        state->ended = true;
        // Wakes the loop if it is waiting.
        PostMessageW(dialog, WM_NULL, 0, 0);
    } else {
        // A modeless dialog is neither destroyed nor marked ended.
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

// Searches only the controls made from the template, in template order, and returns the first live
// one with the id. For a live window that is not a dialog, the error is still id-not-found.
HWND GetDlgItem(HWND dialog, int id) {
    DialogState* state = State(dialog);
    if (state != nullptr) {
        for (HWND control : state->controls) {
            if (IsWindow(control) && GetWindowLongPtrW(control, GWLP_ID) == id) return control;
        }
    }
    SetLastError(IsWindow(dialog) ? kErrorControlIdNotFound : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        // Emptied so a caller never reads stale text for a missing control.
        if (text != nullptr && maxCount > 0) text[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(control, text, maxCount));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

HWND GetActiveWindow() {
    // Scans from the newest modal dialog and skips destroyed ones, so a nested dialog wins over
    // the one that opened it.
    for (auto it = t_modalDialogs.rbegin(); it != t_modalDialogs.rend(); ++it) {
        if (IsWindow(*it)) return *it;
    }
    return IsWindow(t_activeWindow) ? t_activeWindow : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    // Returns what GetActiveWindow reports, which may be a running modal dialog rather than the
    // window last set.
    HWND previous = GetActiveWindow();
    t_activeWindow = hwnd;
    return previous;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount) {
    if (buffer == nullptr || maxCount < 1) return 0;
    std::wstring text = snapvue::LoadResourceString(instance, id);
    // Leaves room for the terminator. With maxCount 4 and "Hello", the buffer holds "Hel" and 3 is
    // returned; an empty string also returns 0.
    size_t count = std::min(text.size(), static_cast<size_t>(maxCount - 1));
    text.copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

namespace snapvue {

// Reads table resource 1 line by line and returns the first line whose decimal id before the tab
// matches. Lines without a tab, empty lines and lines starting with '#' are skipped.
std::wstring LoadResourceString(HINSTANCE instance, UINT id) {
    std::string_view table = ResourceText(instance, MAKEINTRESOURCEW(1), RT_STRING);
    while (!table.empty()) {
        size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos || line.empty() || line[0] == '#') continue;
        if (std::strtoul(std::string(line.substr(0, tab)).c_str(), nullptr, 10) != id) continue;
        std::string text;
        // Carriage returns are dropped, so CRLF tables work. A backslash takes the next character
        // literally, except n, which gives a newline: "A\nB" becomes A, newline, B. A backslash at
        // the end of a line is kept.
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\r') continue;
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                text += line[i] == 'n' ? '\n' : line[i];
                continue;
            }
            text += line[i];
        }
        return Utf8ToWide(text);
    }
    // Only a missing id sets this error; a matching line with empty text returns empty without it.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
}

ModalDialogObserver SetModalDialogObserver(ModalDialogObserver observer) {
    std::lock_guard<std::mutex> guard(ObserverLock());
    // The swap happens under one lock, so readers never see a half-replaced observer.
    ModalDialogObserver previous = std::move(Observer());
    Observer() = std::move(observer);
    return previous;
}

HWND ChildDialog(HWND parent) {
    // t_dialogs is oldest first, so the earliest-created child of parent wins; dialogs of other
    // threads are never found.
    for (HWND dialog : t_dialogs) {
        if (IsWindow(dialog) && GetParent(dialog) == parent) return dialog;
    }
    return nullptr;
}

std::vector<HWND> DialogControls(HWND dialog) {
    DialogState* state = State(dialog);
    if (state == nullptr) return {};
    // Destroyed controls are dropped; the rest keep template order.
    std::vector<HWND> live;
    for (HWND control : state->controls) {
        if (IsWindow(control)) live.push_back(control);
    }
    return live;
}

}  // namespace snapvue
