// What `snapvue load` does with the viewer once the load completed: the actions given on the
// command line (--highlight, --highlight-args, --add-highlight, --reset-highlight, --flash,
// --gen-highlight, --frame-from-point, --show-source, --clear, and a person's mouse: --click,
// --dblclick, --right-click, --hover), in order, each printing its result; the user events a
// mouse action raises are printed before its result.
// A failing action is printed with its HRESULT and the others still run.
#pragma once

#include <vector>

#include "platform/com/unknown.h"
#include "platform/mshtml/mshtml.h"
#include "platform/win/window.h"
#include "tools/snapvue/load_options.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

// True when the action's argument has the form the action needs (checked before loading).
bool ActionArgumentIsValid(const ContainerAction& action);

// The frame key ("0", "0.1", ...; as the dump names frames) and URL of target among the
// documents top shows. S_FALSE when target is not one of them; E_POINTER for null arguments.
HRESULT FrameKeyOf(IHTMLDocument2* top, IUnknown* target, std::wstring* key, std::wstring* url);

// Runs the actions on viewer; points are client coordinates of containerWindow. True when every
// action succeeded.
bool RunActions(IUnknown* viewer, HWND containerWindow, const std::vector<ContainerAction>& actions,
                OutputWriter& writer);

}  // namespace snapvue::tool
