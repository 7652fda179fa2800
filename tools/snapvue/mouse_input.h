// A person's mouse for the container: the messages a click, double click, right click or hover
// makes, queued as input for the window under the point (found by hit testing, as the system
// finds it), so thread hooks and the page see them as a real mouse. The container's thread then
// takes them from its queue.
#pragma once

#include <string>

#include "platform/win/window.h"

namespace snapvue::tool {

// True for "click", "dblclick", "right-click" and "hover".
bool IsMouseGesture(const std::string& name);

// Makes gesture at a client point of containerWindow and runs the queued messages. S_OK once
// they ran; E_INVALIDARG for an unknown gesture or a point outside the window's client area;
// E_FAIL when no window is under the point or the input cannot be queued.
HRESULT MouseGesture(HWND containerWindow, const std::string& gesture, POINT clientPoint);

}  // namespace snapvue::tool
