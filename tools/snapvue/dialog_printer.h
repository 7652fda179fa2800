// Prints a dialog as a person would see it: its title, then each control with its id, kind,
// text (a password edit masked), state, and whether it is enabled and shown; as text lines or
// as one JSON object per line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/user/dialog.h"

namespace snapvue::tool {

struct ControlView {
    int id = 0;
    std::wstring kind;
    std::wstring text;   // masked for password edits
    std::wstring state;  // "checked", "unchecked", "indeterminate", "readonly", "editable",
                         // the selected entry of a list ("" when none), else ""
    bool enabled = false;
    bool shown = false;
    RECT rect{};  // in the dialog's client coordinates
};

struct DialogView {
    std::wstring title;
    std::vector<ControlView> controls;
};

DialogView DescribeDialog(HWND dialog);

// Text: "<kind> <id> \"<text>\" <state> [disabled] [hidden]" per control after the title line.
void PrintDialogText(const DialogView& view, const std::string& heading, std::ostream& out);
// JSON: {"event":heading,"title":...} then {"event":"control","id":..,"kind":..,"text":..,
// "state":..,"enabled":..,"shown":..,"rect":[l,t,r,b]} per control.
void PrintDialogJson(const DialogView& view, const std::string& heading, std::ostream& out);

// "--set ID=VALUE": what a person does to control ID. Edits are typed into, check boxes clicked
// until they show VALUE (0, 1 or 2), lists choose entry VALUE (a position or an entry's text),
// buttons are clicked (any VALUE). false, and *why says why, when the control is missing or a
// person could not do it (disabled, hidden, read-only, no such entry).
struct ControlAction {
    int id = 0;
    std::wstring value;
};
bool ParseControlAction(const std::string& text, ControlAction* action, std::string* why);
bool PerformControlAction(HWND dialog, const ControlAction& action, std::string* why);

}  // namespace snapvue::tool
