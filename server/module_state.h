// The module's process-wide state, set up when the module is loaded and torn down when it is
// unloaded: the process-wide lock and the hosting window classes.
#pragma once

#include "platform/win/critical_section.h"

namespace snapvue {

// The process-wide lock of the module (created at load, destroyed at unload). Only the module
// itself and the mouse-hook registry take it.
CRITICAL_SECTION& ModuleCriticalSection();

// The window messages the hosting windows answer, registered at load (0 before).
UINT HostMessageGetHost();
UINT HostMessageGetControl();

// The host window class and its licensed twin, registered at load and unregistered at unload.
inline constexpr const wchar_t* kHostWindowClass = L"AtlAxWin71";
inline constexpr const wchar_t* kLicensedHostWindowClass = L"AtlAxWinLic71";

}  // namespace snapvue
