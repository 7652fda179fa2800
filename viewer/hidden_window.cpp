/*
 * Gives the viewer a message-only window whose procedure answers four private messages by calling
 * the ILoadingStatus passed to Create. WM_NCCREATE stores that pointer in the window's user data,
 * and every later message reads it back from there. Registering the window class runs once per
 * process; Create and Destroy then manage one window handle.
 */
#include "viewer/hidden_window.h"

#include <mutex>

namespace snapvue {
namespace {

constexpr const wchar_t* kClassName = L"SnapvueViewerHiddenWindow";

ILoadingStatus* StatusOf(HWND hwnd) {
    return reinterpret_cast<ILoadingStatus*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT HiddenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The status pointer arrives as the creation parameter. Returning TRUE lets creation go on;
    // messages handled before this point find no status and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return TRUE;
    }
    ILoadingStatus* status = StatusOf(hwnd);
    if (status == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case kWmGetLoadingStatus: {
            // A failure reports "not responding", as a watchdog that got no answer would assume.
            LOADSTATUS value = LOADSTATUS_NORESPOND;
            if (FAILED(status->GetLoadingStatus(&value))) value = LOADSTATUS_NORESPOND;
            return static_cast<LRESULT>(value);
        }
        case kWmSetLoadingStatus:
            // wParam is narrowed to LONG before the cast; the result is dropped, so a rejected
            // value leaves the status as it was.
            status->SetLoadingStatus(static_cast<LOADSTATUS>(static_cast<LONG>(wParam)));
            return 0;
        case kWmGetBrowserBusyState: {
            LONG busy = 0;
            // The call's result is ignored: busy starts at 0, so a failure answers "not busy"
            // unless the call wrote otherwise.
            status->GetBrowserBusyState(&busy);
            return busy;
        }
        case kWmGetBrowserHwnd: {
            LONG window = 0;
            if (FAILED(status->GetBrowserHWND(&window))) window = 0;
            return window;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool RegisterHiddenClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &HiddenWindowProc;
        windowClass.lpszClassName = kClassName;
        // A class already registered counts as success. call_once never repeats, so a failed
        // registration is not retried and every later Create fails.
        registered = RegisterClassExW(&windowClass) != 0 ||
                     GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS);
    });
    return registered;
}

}  // namespace

HiddenWindow::~HiddenWindow() {
    Destroy();
}

bool HiddenWindow::Create(ILoadingStatus* status) {
    if (status == nullptr || m_window != nullptr || !RegisterHiddenClass()) return false;
    // HWND_MESSAGE makes the window message-only; status becomes the WM_NCCREATE creation
    // parameter.
    m_window = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, status);
    return m_window != nullptr;
}

void HiddenWindow::Destroy() {
    if (m_window == nullptr) return;
    DestroyWindow(m_window);
    m_window = nullptr;
}

}  // namespace snapvue
