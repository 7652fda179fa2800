/*
 * Reads a live dialog into a DialogView, prints it as text or JSON lines, and turns --set
 * arguments into user-like input. DescribeDialog walks DialogControls, with StateOf adding each
 * kind's state; the printers only read the finished view. PerformControlAction looks a parsed
 * action's control up by id and acts on it by kind through TypeText, ClickByUser or SelectByUser.
 */
#include "tools/snapvue/dialog_printer.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "platform/base/utf8.h"

namespace snapvue::tool {
namespace {

std::wstring WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    // The buffer holds length plus a terminator; resizing to the count GetWindowTextW returns
    // drops the terminator, and a failed read leaves an empty string.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

std::wstring StateOf(HWND control, const std::wstring& kind) {
    if (kind == L"checkbox") {
        switch (SendMessageW(control, BM_GETCHECK, 0, 0)) {
            case BST_CHECKED:
                return L"checked";
            case BST_INDETERMINATE:
                return L"indeterminate";
            default:
                return L"unchecked";
        }
    }
    if (kind == L"edit" || kind == L"password") {
        return (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) ? L"readonly" : L"editable";
    }
    if (kind == L"combobox") {
        LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
        if (selected == CB_ERR) return L"";
        LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
        // Room for the terminator CB_GETLBTEXT writes, trimmed off after the copy.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        return text;
    }
    return L"";
}

// Makes text fit one quoted text line: a newline becomes \n and a quote becomes \"; scanning UTF-8
// bytes never splits a character, since those two bytes never occur inside a multibyte sequence.
std::string Escaped(const std::wstring& text) {
    std::string out;
    for (char c : WideToUtf8(text)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

}  // namespace

DialogView DescribeDialog(HWND dialog) {
    DialogView view;
    view.title = WindowText(dialog);
    for (HWND control : DialogControls(dialog)) {
        ControlView item;
        item.id = GetDlgCtrlID(control);
        item.kind = ControlKind(control);
        // A combobox's text is left empty because its selected entry is reported as the state.
        item.text = item.kind == L"combobox" ? L"" : MaskedText(control);
        item.state = StateOf(control, item.kind);
        item.enabled = IsWindowEnabled(control) != FALSE;
        item.shown = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
        // GetWindowRect gives screen coordinates; only the top-left is mapped into the dialog's
        // client area and the size is added back, so a control at screen (110,220)-(210,243) in a
        // dialog whose client origin is at screen (100,200) gets (10,20)-(110,43).
        RECT screen{};
        GetWindowRect(control, &screen);
        POINT topLeft{screen.left, screen.top};
        ScreenToClient(dialog, &topLeft);
        item.rect = RECT{topLeft.x, topLeft.y, topLeft.x + (screen.right - screen.left),
                         topLeft.y + (screen.bottom - screen.top)};
        view.controls.push_back(std::move(item));
    }
    return view;
}

void PrintDialogText(const DialogView& view, const std::string& heading, std::ostream& out) {
    out << heading << ": \"" << Escaped(view.title) << "\"\n";
    for (const ControlView& control : view.controls) {
        out << "  " << WideToUtf8(control.kind) << " " << control.id << " \""
            << Escaped(control.text) << "\"";
        if (!control.state.empty()) out << " " << WideToUtf8(control.state);
        if (!control.enabled) out << " disabled";
        if (!control.shown) out << " hidden";
        out << "\n";
    }
    out.flush();
}

void PrintDialogJson(const DialogView& view, const std::string& heading, std::ostream& out) {
    auto line = [&out](const nlohmann::ordered_json& object) {
        // ordered_json keeps keys in the order written, -1 puts each object on one line, and
        // invalid UTF-8 is replaced rather than throwing.
        out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    };
    line({{"event", heading}, {"title", WideToUtf8(view.title)}});
    for (const ControlView& control : view.controls) {
        line({{"event", "control"},
              {"id", control.id},
              {"kind", WideToUtf8(control.kind)},
              {"text", WideToUtf8(control.text)},
              {"state", WideToUtf8(control.state)},
              {"enabled", control.enabled},
              {"shown", control.shown},
              {"rect",
               {control.rect.left, control.rect.top, control.rect.right, control.rect.bottom}}});
    }
    out.flush();
}

bool ParseControlAction(const std::string& text, ControlAction* action, std::string* why) {
    size_t equals = text.find('=');
    // An '=' is required and the id before it must be non-empty; the value after it may be empty.
    if (equals == std::string::npos || equals == 0) {
        *why = "expected ID=VALUE, got '" + text + "'";
        return false;
    }
    std::string id = text.substr(0, equals);
    char* end = nullptr;
    long number = std::strtol(id.c_str(), &end, 10);
    // The whole id must be a decimal number from -1 to 65535: "12x" leaves end on 'x' and is
    // refused, and an out-of-range strtol result falls outside the bound.
    if (*end != '\0' || number < -1 || number > 65535) {
        *why = "not a control id: '" + id + "'";
        return false;
    }
    action->id = static_cast<int>(number);
    action->value = Utf8ToWide(text.substr(equals + 1));
    return true;
}

bool PerformControlAction(HWND dialog, const ControlAction& action, std::string* why) {
    HWND control = GetDlgItem(dialog, action.id);
    if (control == nullptr) {
        *why = "no control " + std::to_string(action.id);
        return false;
    }
    std::wstring kind = ControlKind(control);
    bool done = false;
    if (kind == L"edit" || kind == L"password") {
        done = TypeText(control, action.value) != FALSE;
    } else if (kind == L"checkbox") {
        const std::wstring& v = action.value;
        if (v != L"0" && v != L"1" && v != L"2") {
            *why = "a check box takes 0, 1 or 2";
            return false;
        }
        WPARAM wanted = static_cast<WPARAM>(v[0] - L'0');
        done = true;
        // Clicks at most three times, stopping once BM_GETCHECK reports the wanted state; a failed
        // click ends the loop, and the check after it decides the result, so a box that never
        // reaches the value fails.
        for (int clicks = 0;
             clicks < 3 && SendMessageW(control, BM_GETCHECK, 0, 0) != static_cast<LRESULT>(wanted);
             ++clicks) {
            if (!ClickByUser(control)) {
                done = false;
                break;
            }
        }
        done = done && SendMessageW(control, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(wanted);
    } else if (kind == L"combobox") {
        LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        int index = -1;
        for (LRESULT i = 0; i < count; ++i) {
            LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
            SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(entry.data()));
            entry.resize(static_cast<size_t>(length));
            // No break: with duplicate entries the last matching one is chosen.
            if (entry == action.value) index = static_cast<int>(i);
        }
        // Without a matching entry the value is read as a position, so "2" selects index 2; a
        // value that is neither leaves index at -1 for SelectByUser.
        if (index < 0) {
            wchar_t* end = nullptr;
            long position = std::wcstol(action.value.c_str(), &end, 10);
            if (!action.value.empty() && *end == L'\0') index = static_cast<int>(position);
        }
        done = SelectByUser(control, index) != FALSE;
    } else if (kind == L"button") {
        done = ClickByUser(control) != FALSE;
    } else {
        *why = "control " + std::to_string(action.id) + " takes no input";
        return false;
    }
    if (!done) {
        *why = "control " + std::to_string(action.id) +
               " does not take that (disabled, hidden, read-only or no such entry)";
    }
    return done;
}

}  // namespace snapvue::tool
