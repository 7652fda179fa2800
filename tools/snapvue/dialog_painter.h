// Paints a dialog as a PNG file so that a person can look at it: the title bar, then each shown
// control in its rectangle (password edits masked, as everywhere).
#pragma once

#include <string>

#include "tools/snapvue/dialog_printer.h"

namespace snapvue::tool {

// Writes the PNG; false and *why when the file cannot be written.
bool PaintDialog(const DialogView& view, int width, int height, const std::string& path,
                 std::string* why);

}  // namespace snapvue::tool
