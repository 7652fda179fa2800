// The container's own top-level window, which the viewer's browser window is placed in.
#pragma once

#include "platform/win/window.h"

namespace snapvue::tool {

class ContainerWindow {
public:
    ContainerWindow() = default;
    // Destroys the window (on the thread that created it).
    ~ContainerWindow();
    ContainerWindow(const ContainerWindow&) = delete;
    ContainerWindow& operator=(const ContainerWindow&) = delete;

    // Creates the window on the calling thread with a client area of width x height. false, and
    // nothing created, when it exists already or creation fails.
    bool Create(int width, int height);
    void Destroy();
    // Null when there is no window.
    HWND Handle() const { return m_window; }
    // The client area in client coordinates (empty without a window).
    RECT ClientRect() const;

private:
    HWND m_window = nullptr;
};

}  // namespace snapvue::tool
