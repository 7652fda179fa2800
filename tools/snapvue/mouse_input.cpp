#include "tools/snapvue/mouse_input.h"

#include <vector>

#include "platform/win/hook.h"

namespace snapvue::tool {
namespace {

std::vector<UINT> MessagesOf(const std::string& gesture) {
    if (gesture == "hover") return {WM_MOUSEMOVE};
    if (gesture == "click") return {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    // The system's order for a double click: the second press comes as WM_LBUTTONDBLCLK.
    if (gesture == "dblclick")
        return {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    if (gesture == "right-click") return {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP};
    return {};
}

// Runs what the queue holds now; input the handlers queue in turn runs too. A page that keeps
// queueing cannot hold the container: the pass is bounded.
void RunQueuedMessages() {
    constexpr int kMaxMessages = 100000;
    MSG msg;
    for (int i = 0; i < kMaxMessages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

bool IsMouseGesture(const std::string& name) {
    return !MessagesOf(name).empty();
}

HRESULT MouseGesture(HWND containerWindow, const std::string& gesture, POINT clientPoint) {
    const std::vector<UINT> messages = MessagesOf(gesture);
    if (messages.empty()) return E_INVALIDARG;
    RECT client{};
    if (!GetClientRect(containerWindow, &client)) return E_FAIL;
    if (clientPoint.x < client.left || clientPoint.y < client.top ||
        clientPoint.x >= client.right || clientPoint.y >= client.bottom)
        return E_INVALIDARG;
    POINT screen = clientPoint;
    if (!ClientToScreen(containerWindow, &screen)) return E_FAIL;
    HWND target = WindowFromPoint(screen);
    if (target == nullptr) return E_FAIL;
    for (UINT message : messages) {
        if (!DeliverMouseMessage(target, message, screen)) return E_FAIL;
    }
    RunQueuedMessages();
    return S_OK;
}

}  // namespace snapvue::tool
