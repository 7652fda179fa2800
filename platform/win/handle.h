// Kernel object handles. A HANDLE is an opaque number looked up in a process-wide table on every
// use, so a closed or made-up handle is reported (ERROR_INVALID_HANDLE), never dereferenced.
// Handle values are not reused within a process. Objects are reference counted: closing a handle
// while another thread waits on the object keeps the object alive until that wait ends.
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/last_error.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;

// Closes the handle; the object goes when its last handle is closed and no wait holds it.
// FALSE and ERROR_INVALID_HANDLE for a null, closed or unknown handle.
BOOL CloseHandle(HANDLE handle);
