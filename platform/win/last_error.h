// The calling thread's last-error code, set by functions that report failure through it.
#pragma once

#include "platform/base/wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);
