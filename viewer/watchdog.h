// The loading watchdog: one thread per sited viewer that declares a load complete when the
// browser stays busy beyond the loading time-out (unless a modal dialog is up) or stops answering.
// It talks to the viewer only through the viewer's hidden window (hidden_window.h) and four
// manual-reset events named after the thread's id (host/names.h):
//   ACT    set while a navigation is being watched (the watchdog starts watching)
//   SLEEP  set by the watchdog while it is idle
//   NAV    set when the navigation finished or was abandoned (the watchdog stops watching)
//   KILL   set when the watchdog must end
#pragma once

#include "platform/win/window.h"

namespace snapvue {

// Time-out of each message the watchdog sends to the hidden window (SMTO_ABORTIFHUNG too).
inline constexpr UINT kWatchdogMessageTimeoutMs = 2000;
// How long Navigate waits for the watchdog to become idle, counted in 11 ms iterations.
inline constexpr DWORD kWatchdogHandshakeLimitMs = 50000;
// Safety net of Watchdog::Stop: the thread wakes on KILL at once; this only bounds a wait for a
// message it is sending to a thread that does not answer.
inline constexpr DWORD kWatchdogStopTimeoutMs = 10000;

// The watchdog thread's routine; parameter is the hidden window (HWND). Returns 0 at once for a
// null window; 1 when one of the four events of the calling thread's id cannot be opened; else
// 0 when KILL is signalled or the window is gone.
DWORD WatchdogThreadProc(LPVOID parameter);

// The owner's side: the thread, its four events and the hand-shakes. Used on the viewer's thread.
class Watchdog {
public:
    Watchdog() = default;
    // Stops the thread (see Stop).
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Creates the thread suspended, creates its events (ACT and KILL not signalled, SLEEP and NAV
    // signalled), then resumes it with hiddenWindow as its argument. false, with nothing left
    // behind, when it is already running or a thread or event cannot be made. A null window is
    // accepted: the thread then ends at once.
    bool Start(HWND hiddenWindow);
    // Ends the thread: signals NAV, ACT and KILL, waits for it to end (running messages sent to
    // the calling thread meanwhile, so a watchdog sending to this thread's window is answered)
    // and closes every handle. Nothing happens when it is not running. false when the thread did
    // not end within kWatchdogStopTimeoutMs (its handles are closed all the same).
    bool Stop();

    // Navigation hand-shake, before a new navigation is handed to the browser: when the watchdog
    // is not idle, stops it watching and waits until it is idle, pumping this thread's messages
    // (1 ms wait plus 10 ms pumping per iteration, counted as 11 ms). true when idle (or not
    // running), false when it gave up after limitMs.
    bool WaitUntilIdle(DWORD limitMs = kWatchdogHandshakeLimitMs);
    // A navigation was accepted by the browser: resets NAV and signals ACT.
    void Activate();
    // The load completed: resets ACT and signals NAV.
    void Deactivate();

    // The thread's id (0 when not running).
    DWORD ThreadId() const { return m_threadId; }
    // The thread's handle (null when not running); for waiting on its end.
    HANDLE ThreadHandle() const { return m_thread; }

private:
    void CloseAll();

    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_activity = nullptr;
    HANDLE m_sleep = nullptr;
    HANDLE m_navigation = nullptr;
    HANDLE m_kill = nullptr;
};

}  // namespace snapvue
