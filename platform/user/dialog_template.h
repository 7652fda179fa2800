// Dialog templates: a dialog's title, size and controls, kept as a module resource of type
// RT_DIALOG in a line-based text form (UTF-8):
//
//   dialog <w> <h> "<title>" [flag...]
//   <kind> <id> <x> <y> <w> <h> "<text>" [flag...]
//
// Kinds: edit, button, defbutton, checkbox (three-state, toggled by clicks), autocheckbox,
// combobox (drop-down list), static, picture, frame (etched), host (an empty child window that
// code fills, such as a hosted control). Flags: password, readonly, hidden, disabled, multiline;
// on the dialog line: child (a page or composite control), resizable. Texts are quoted; \n, \"
// and \\ are the escapes. Lines starting with # are comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/window.h"

namespace snapvue {

struct DialogItemTemplate {
    std::wstring className;  // "Edit", "Button", "ComboBox", "Static"
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring text;
    DWORD style = 0;  // WS_* with the class's own styles
};

struct DialogTemplate {
    int width = 0, height = 0;
    std::wstring title;
    DWORD style = 0;
    std::vector<DialogItemTemplate> items;
};

// Parses the text form; nothing (and *error says which line and why) for a malformed template.
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error);

}  // namespace snapvue
