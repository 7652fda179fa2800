#include "viewer/watchdog.h"

#include "host/message_wait.h"
#include "host/names.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "viewer/hidden_window.h"
#include "viewer/loading_status_holder.h"
#include "viewer/settings_timing.h"

namespace snapvue {
namespace {

// One event handle of the watchdog thread, closed when the thread ends.
class EventHandle {
public:
    explicit EventHandle(HANDLE handle) : m_handle(handle) {}
    ~EventHandle() {
        if (m_handle != nullptr) CloseHandle(m_handle);
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

HANDLE OpenNamedEvent(const wchar_t* format, DWORD threadId) {
    return OpenEventW(EVENT_ALL_ACCESS, FALSE, FormatEventName(format, threadId).c_str());
}

// Sends one message to the hidden window; a hung or gone viewer leaves *result as preset.
bool Ask(HWND window, UINT message, WPARAM wParam, LRESULT* result) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, wParam, 0, SMTO_ABORTIFHUNG, kWatchdogMessageTimeoutMs,
                            &answer) == 0) {
        return false;
    }
    *result = static_cast<LRESULT>(answer);
    return true;
}

void SetStatus(HWND window, LOADSTATUS status) {
    LRESULT ignored = 0;
    Ask(window, kWmSetLoadingStatus, static_cast<WPARAM>(status), &ignored);
}

// A disabled browser window or ancestor means that a modal dialog is up.
bool DisabledChain(HWND window) {
    for (HWND current = window; current != nullptr; current = GetParent(current)) {
        if (IsWindow(current) && !IsWindowEnabled(current)) return true;
    }
    return false;
}

// Watches one navigation until it completes, NAV or KILL is signalled or the window goes.
void Watch(HWND window, HANDLE navigation, HANDLE kill) {
    ULONGLONG elapsed = 0;
    for (;;) {
        const HANDLE stops[] = {navigation, kill};
        if (WaitForMultipleObjects(2, stops, FALSE, static_cast<DWORD>(CheckRatioMs())) !=
            WAIT_TIMEOUT)
            return;
        if (!IsWindow(window)) return;

        LRESULT status = LOADSTATUS_NORESPOND;
        Ask(window, kWmGetLoadingStatus, 0, &status);
        LRESULT busy = 0;
        Ask(window, kWmGetBrowserBusyState, 0, &busy);

        if (busy == 0) {
            if (status != LOADSTATUS_LOADINGCOMPLETE) SetStatus(window, LOADSTATUS_LOADINGCOMPLETE);
            return;
        }
        switch (status) {
            case LOADSTATUS_ONLOADING:
                elapsed = 0;
                SetStatus(window, LOADSTATUS_NORESPOND);
                break;
            case LOADSTATUS_NORESPOND: {
                elapsed += static_cast<ULONGLONG>(CheckRatioMs());
                if (elapsed <= static_cast<ULONGLONG>(LoadingTimeoutMs())) break;
                LRESULT browser = 0;
                if (!Ask(window, kWmGetBrowserHwnd, 0, &browser) || browser == 0) break;
                if (DisabledChain(LongToHandle(static_cast<LONG>(browser)))) {
                    elapsed = 0;
                    break;
                }
                SetStatus(window, LOADSTATUS_LOADINGCOMPLETE);
                return;
            }
            case LOADSTATUS_LOADINGCOMPLETE:
                return;
            default:
                break;
        }
    }
}

}  // namespace

DWORD WatchdogThreadProc(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    if (window == nullptr) return 0;
    const DWORD id = GetCurrentThreadId();
    EventHandle activity(OpenNamedEvent(kActivityEventNameFormat, id));
    EventHandle sleep(OpenNamedEvent(kSleepEventNameFormat, id));
    EventHandle navigation(OpenNamedEvent(kNavigationEventNameFormat, id));
    EventHandle kill(OpenNamedEvent(kKillEventNameFormat, id));
    if (activity.Get() == nullptr || sleep.Get() == nullptr || navigation.Get() == nullptr ||
        kill.Get() == nullptr) {
        return 1;
    }
    for (;;) {
        SetEvent(sleep.Get());
        // KILL wakes the idle wait too, so that the owner need not signal ACT to end us.
        const HANDLE wakers[] = {activity.Get(), kill.Get()};
        if (WaitForMultipleObjects(2, wakers, FALSE, INFINITE) == WAIT_FAILED) break;
        if (WaitForSingleObject(kill.Get(), 1) == WAIT_OBJECT_0) break;
        if (!IsWindow(window)) break;
        ResetEvent(sleep.Get());
        Watch(window, navigation.Get(), kill.Get());
    }
    return 0;
}

Watchdog::~Watchdog() {
    Stop();
}

bool Watchdog::Start(HWND hiddenWindow) {
    if (m_thread != nullptr) return false;
    m_thread =
        CreateThread(nullptr, 0, &WatchdogThreadProc, hiddenWindow, CREATE_SUSPENDED, &m_threadId);
    if (m_thread == nullptr) {
        m_threadId = 0;
        return false;
    }
    // An event left behind under a reused thread id keeps its old state: set each one.
    m_activity = CreateEventW(nullptr, TRUE, FALSE,
                              FormatEventName(kActivityEventNameFormat, m_threadId).c_str());
    m_sleep = CreateEventW(nullptr, TRUE, TRUE,
                           FormatEventName(kSleepEventNameFormat, m_threadId).c_str());
    m_navigation = CreateEventW(nullptr, TRUE, TRUE,
                                FormatEventName(kNavigationEventNameFormat, m_threadId).c_str());
    m_kill = CreateEventW(nullptr, TRUE, FALSE,
                          FormatEventName(kKillEventNameFormat, m_threadId).c_str());
    if (m_activity == nullptr || m_sleep == nullptr || m_navigation == nullptr ||
        m_kill == nullptr) {
        // The thread runs to its end without events once they are closed.
        if (m_kill != nullptr) SetEvent(m_kill);
        ResumeThread(m_thread);
        WaitForSingleObject(m_thread, kWatchdogStopTimeoutMs);
        CloseAll();
        return false;
    }
    ResetEvent(m_activity);
    SetEvent(m_sleep);
    SetEvent(m_navigation);
    ResetEvent(m_kill);
    ResumeThread(m_thread);
    return true;
}

bool Watchdog::Stop() {
    if (m_thread == nullptr) return true;
    SetEvent(m_navigation);
    SetEvent(m_activity);
    SetEvent(m_kill);
    // Mask 0: only messages sent by other threads run here (they run inside any such wait).
    DWORD result = MsgWaitForMultipleObjects(1, &m_thread, FALSE, kWatchdogStopTimeoutMs, 0);
    CloseAll();
    return result == WAIT_OBJECT_0;
}

bool Watchdog::WaitUntilIdle(DWORD limitMs) {
    if (m_thread == nullptr) return true;
    if (WaitForSingleObject(m_sleep, 1) == WAIT_OBJECT_0) return true;
    // ACT goes down first: with it still set the watchdog would leave the idle state at once and
    // run between idle and watching until the next Activate.
    ResetEvent(m_activity);
    SetEvent(m_navigation);
    for (ULONGLONG counted = 0; counted < limitMs; counted += 11) {
        if (WaitForSingleObject(m_sleep, 1) == WAIT_OBJECT_0) return true;
        SleepPumpingMessages(10);
    }
    return false;
}

void Watchdog::Activate() {
    if (m_thread == nullptr) return;
    ResetEvent(m_navigation);
    SetEvent(m_activity);
}

void Watchdog::Deactivate() {
    if (m_thread == nullptr) return;
    ResetEvent(m_activity);
    SetEvent(m_navigation);
}

void Watchdog::CloseAll() {
    for (HANDLE* handle : {&m_activity, &m_sleep, &m_navigation, &m_kill, &m_thread}) {
        if (*handle != nullptr) CloseHandle(*handle);
        *handle = nullptr;
    }
    m_threadId = 0;
}

}  // namespace snapvue
