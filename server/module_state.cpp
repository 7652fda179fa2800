#include "server/module_state.h"

#include "platform/win/window.h"

namespace snapvue {
namespace {

UINT g_getHostMessage = 0;
UINT g_getControlMessage = 0;

// The host windows draw nothing of their own yet; the hosted control paints itself.
LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterHostClass(const wchar_t* name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &HostWindowProc;
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// Process attach and detach: the loader runs this object's constructor and destructor. The
// module's own handle is not known to the loader while it runs them, so the window classes are
// registered without an instance (process-wide classes) and unregistered the same way.
// Threads need no attach notifications here: the platform sends none.
class ModuleAttachment {
public:
    ModuleAttachment() {
        InitializeCriticalSection(&m_lock);
        g_getHostMessage = RegisterWindowMessageW(L"WM_ATLGETHOST");
        g_getControlMessage = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
        RegisterHostClass(kHostWindowClass);
        RegisterHostClass(kLicensedHostWindowClass);
    }
    ~ModuleAttachment() {
        UnregisterClassW(kHostWindowClass, nullptr);
        UnregisterClassW(kLicensedHostWindowClass, nullptr);
        DeleteCriticalSection(&m_lock);
    }
    ModuleAttachment(const ModuleAttachment&) = delete;
    ModuleAttachment& operator=(const ModuleAttachment&) = delete;

    CRITICAL_SECTION m_lock;
};

ModuleAttachment g_attachment;

}  // namespace

CRITICAL_SECTION& ModuleCriticalSection() {
    return g_attachment.m_lock;
}

UINT HostMessageGetHost() {
    return g_getHostMessage;
}

UINT HostMessageGetControl() {
    return g_getControlMessage;
}

}  // namespace snapvue
