/*
 * Registers minimal global edit, button, combo box and static window classes and drives them the
 * way a user would. Button check state and the combo box's ComboState pointer live in extra slot
 * 0, which RegisterStandardControls reserves. The combo state is created on WM_CREATE and freed on
 * WM_NCDESTROY. TypeText, ClickByUser and SelectByUser refuse controls that are gone, disabled or
 * hidden, then change them by message so the parent gets the WM_COMMAND notifications that Notify
 * sends. ControlKind and MaskedText classify controls by class name and style.
 */
#include "platform/user/controls.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace snapvue {
namespace {

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// A control without a parent notifies no one; the ID is the control's GWLP_ID truncated to a WORD.
void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == nullptr) return;
    WORD id = static_cast<WORD>(GetWindowLongPtrW(control, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT: {
            // The text is stored before EN_CHANGE goes out, so a parent reacting to it reads the
            // new text.
            LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
            Notify(hwnd, EN_CHANGE);
            return result;
        }
        case EM_SETREADONLY: {
            DWORD style = Style(hwnd);
            style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
            return TRUE;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool IsCheckBox(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD type = Style(hwnd) & BS_TYPEMASK;
    switch (message) {
        case BM_GETCHECK:
            // Only check boxes keep a state; other buttons always read unchecked.
            return IsCheckBox(type) ? GetWindowLongPtrW(hwnd, 0) : BST_UNCHECKED;
        case BM_SETCHECK: {
            if (!IsCheckBox(type)) return 0;
            WPARAM state = wParam;
            // Two-state boxes take indeterminate as checked, and larger values are clamped to
            // checked, so slot 0 holds only 0, 1 or 2.
            if (state == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) {
                state = BST_CHECKED;
            }
            if (state > BST_INDETERMINATE) state = BST_CHECKED;
            SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(state));
            return 0;
        }
        case BM_CLICK: {
            LONG_PTR state = GetWindowLongPtrW(hwnd, 0);
            // Only the auto types change their own state on a click; BN_CLICKED goes out for every
            // button type.
            if (type == BS_AUTOCHECKBOX) {
                SetWindowLongPtrW(hwnd, 0, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            } else if (type == BS_AUTO3STATE) {
                SetWindowLongPtrW(hwnd, 0, (state + 1) % 3);
            }
            Notify(hwnd, BN_CLICKED);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

struct ComboState {
    std::vector<std::wstring> items;
    LRESULT selection = CB_ERR;
};

ComboState* Combo(HWND hwnd) {
    return reinterpret_cast<ComboState*>(GetWindowLongPtrW(hwnd, 0));
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* state = new (std::nothrow) ComboState;
            // Returning -1 from WM_CREATE makes window creation fail rather than leave a combo box
            // without state.
            if (state == nullptr) return -1;
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
            return 0;
        }
        case WM_NCDESTROY:
            delete Combo(hwnd);
            // Cleared so that a later lookup sees null instead of freed memory; the check below
            // sends a null state to the default handler.
            SetWindowLongPtrW(hwnd, 0, 0);
            return 0;
        default:
            break;
    }
    ComboState* state = Combo(hwnd);
    if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Taken before any change, so CB_ADDSTRING returns the new item's index: adding to two items
    // returns 2.
    const auto count = static_cast<LRESULT>(state->items.size());
    switch (message) {
        case CB_ADDSTRING:
            if (lParam == 0) return CB_ERR;
            try {
                state->items.emplace_back(reinterpret_cast<LPCWSTR>(lParam));
            } catch (const std::bad_alloc&) {
                return CB_ERR;
            }
            return count;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return state->selection;
        case CB_SETCURSEL: {
            // wParam is read as signed, so -1 clears the selection; any index outside 0 to count-1
            // stores CB_ERR.
            auto index = static_cast<LRESULT>(static_cast<INT_PTR>(wParam));
            state->selection = index >= 0 && index < count ? index : CB_ERR;
            return state->selection;
        }
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT: {
            auto index = static_cast<LRESULT>(static_cast<INT_PTR>(wParam));
            if (index < 0 || index >= count) return CB_ERR;
            const std::wstring& item = state->items[static_cast<size_t>(index)];
            // Lengths exclude the NUL. CB_GETLBTEXT writes the characters plus a NUL, so the
            // caller's buffer needs length + 1 characters.
            if (message == CB_GETLBTEXT) {
                if (lParam == 0) return CB_ERR;
                item.copy(reinterpret_cast<LPWSTR>(lParam), item.size());
                reinterpret_cast<LPWSTR>(lParam)[item.size()] = L'\0';
            }
            return static_cast<LRESULT>(item.size());
        }
        case CB_RESETCONTENT:
            state->items.clear();
            state->selection = CB_ERR;
            return TRUE;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Register(const wchar_t* name, WNDPROC proc, int extra) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = proc;
    windowClass.cbWndExtra = extra;
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Checks only the control's own WS_VISIBLE bit, not its parents'.
bool Reachable(HWND control) {
    return IsWindow(control) && IsWindowEnabled(control) && (Style(control) & WS_VISIBLE) != 0;
}

}  // namespace

BOOL RegisterStandardControls() {
    static std::once_flag once;
    static bool registered = false;
    // Registration runs once per process even with concurrent callers; later calls return the
    // first outcome, failure included.
    std::call_once(once, [] {
        // The chain stops at the first failing class. Buttons and combo boxes reserve one LONG_PTR
        // for slot 0.
        registered = Register(WC_EDITW, EditProc, 0) &&
                     Register(WC_BUTTONW, ButtonProc, sizeof(LONG_PTR)) &&
                     Register(WC_COMBOBOXW, ComboProc, sizeof(LONG_PTR)) &&
                     Register(WC_STATICW, StaticProc, 0);
    });
    return registered ? TRUE : FALSE;
}

BOOL TypeText(HWND edit, const std::wstring& text) {
    if (!Reachable(edit) || (Style(edit) & ES_READONLY) != 0) return FALSE;
    // SetWindowTextW sends WM_SETTEXT, so EditProc raises EN_CHANGE to the parent as typing would.
    return SetWindowTextW(edit, text.c_str());
}

BOOL ClickByUser(HWND button) {
    if (!Reachable(button)) return FALSE;
    SendMessageW(button, BM_CLICK, 0, 0);
    return TRUE;
}

BOOL SelectByUser(HWND comboBox, int index) {
    if (!Reachable(comboBox)) return FALSE;
    LRESULT count = SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    // An out-of-range index fails here instead of reaching CB_SETCURSEL, which would clear the
    // selection.
    if (index < 0 || index >= count) return FALSE;
    SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify, so the helper sends CBN_SELCHANGE itself.
    Notify(comboBox, CBN_SELCHANGE);
    return TRUE;
}

BOOL ResizeByUser(HWND window, int width, int height) {
    if (!IsWindow(window) || (Style(window) & WS_THICKFRAME) == 0) return FALSE;
    MINMAXINFO limits{};
    // The maximum starts large so that a window which leaves it alone is not capped. A window
    // wanting at least 200 by 100 and sized to 50 by 300 ends at 200 by 300.
    limits.ptMaxTrackSize = POINT{32767, 32767};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    width = std::clamp<int>(width, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    height = std::clamp<int>(height, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
    RECT rect{};
    GetWindowRect(window, &rect);
    return SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

std::wstring MaskedText(HWND control) {
    int length = GetWindowTextLengthW(control);
    if (length <= 0) return {};
    if (ControlKind(control) == L"password") return std::wstring(static_cast<size_t>(length), L'*');
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextW returns the number of characters copied, which can be fewer than the length
    // asked for, so the string is cut to that count.
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

std::wstring ControlKind(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    std::wstring className = name;
    DWORD style = Style(control);
    if (className == WC_EDITW) return (style & ES_PASSWORD) ? L"password" : L"edit";
    if (className == WC_BUTTONW) return IsCheckBox(style & BS_TYPEMASK) ? L"checkbox" : L"button";
    if (className == WC_COMBOBOXW) return L"combobox";
    if (className == WC_STATICW) {
        if ((style & SS_TYPEMASK) == SS_ICON) return L"picture";
        if ((style & SS_TYPEMASK) == SS_ETCHEDFRAME) return L"frame";
        return L"static";
    }
    return className;
}

}  // namespace snapvue
