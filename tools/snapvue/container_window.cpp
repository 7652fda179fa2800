/*
 * Owns one visible top-level container window whose class, with the default window procedure, is
 * registered once per process; Create fails while a window exists, and Destroy or the destructor
 * releases it.
 */
#include "tools/snapvue/container_window.h"

#include <mutex>

namespace snapvue::tool {
namespace {

constexpr const wchar_t* kClassName = L"SnapvueContainerWindow";

bool RegisterContainerClass() {
    static std::once_flag once;
    static bool registered = false;
    // Registration runs once and its result is cached, so a failure is never retried, and a class
    // already registered counts as success.
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = kClassName;
        registered = RegisterClassExW(&windowClass) != 0 ||
                     GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS);
    });
    return registered;
}

}  // namespace

ContainerWindow::~ContainerWindow() {
    Destroy();
}

bool ContainerWindow::Create(int width, int height) {
    if (m_window != nullptr || !RegisterContainerClass()) return false;
    // Shown, as a person sees it: the mouse actions find their window under the point.
    m_window = CreateWindowExW(0, kClassName, L"snapvue", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               width, height, nullptr, nullptr, nullptr, nullptr);
    return m_window != nullptr;
}

void ContainerWindow::Destroy() {
    if (m_window == nullptr) return;
    DestroyWindow(m_window);
    // Cleared so a second Destroy, or the destructor after Destroy, does nothing.
    m_window = nullptr;
}

RECT ContainerWindow::ClientRect() const {
    RECT rect{};
    if (m_window != nullptr) GetClientRect(m_window, &rect);
    return rect;
}

}  // namespace snapvue::tool
