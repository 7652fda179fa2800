// In-process modules: shared objects loaded by file name, with reference counts, as the COM
// runtime and the product load them. Paths are POSIX paths; a bare file name (no "/") is looked
// for in the module search path:
//   1. the folders listed in the environment variable SNAPVUE_MODULE_PATH (":"-separated),
//   2. the folder of the running executable,
//   3. the folder of the platform library.
// An HMODULE is an opaque handle of this layer (never a dlopen handle); handles are not reused,
// so a handle of a freed module is recognised as invalid.
// Loads and unloads run one at a time under a process-wide loader lock, with the module's
// constructors and destructors: those may load further modules on their own thread, but must not
// wait for another thread that loads or frees a module.
#pragma once

#include <string>

#include "platform/base/hresult.h"
#include "platform/win/last_error.h"

inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;

using FARPROC = void (*)();

// Loads a module (dlopen, RTLD_NOW | RTLD_LOCAL) or adds a reference to it when the same file is
// already loaded; returns the same handle for the same file whichever name reached it.
// Null (last error ERROR_INVALID_PARAMETER) for a null or empty name, ERROR_MOD_NOT_FOUND when no
// file is found, ERROR_BAD_EXE_FORMAT when the file is found but cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR fileName);

// Drops one reference; the module is unloaded when none is left. The executable and modules that
// were not loaded through LoadLibraryW are never unloaded (TRUE, no effect). FALSE with
// ERROR_INVALID_HANDLE for a null, unknown or already freed handle.
BOOL FreeLibrary(HMODULE module);

// The address of an exported symbol defined in that module itself (not in its dependencies).
// Null with ERROR_INVALID_HANDLE for a bad handle, ERROR_PROC_NOT_FOUND for a null name, an
// ordinal (names below 0x10000 are not supported) or a missing symbol.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Null name: the executable. Otherwise a module currently loaded in the process whose file name
// (last path component) or full path equals name; no reference is added. Null with
// ERROR_MOD_NOT_FOUND when there is none.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Writes the module's full path (null module: the executable, from /proc/self/exe) and returns
// its length without the NUL. When the buffer is too small the path is truncated to size - 1
// characters and NUL-terminated, the result is size and the last error
// ERROR_INSUFFICIENT_BUFFER (size 0: nothing written, 0). 0 with ERROR_INVALID_PARAMETER for a
// null buffer, ERROR_MOD_NOT_FOUND for a bad handle.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

namespace snapvue {

// The module (shared object or the executable) containing address; null when address lies in
// none. A module that was not loaded through LoadLibraryW is kept loaded from then on.
HMODULE ModuleFromAddress(const void* address);

// The module of the binary that calls it (each binary gets its own copy of this function).
__attribute__((visibility("hidden"))) inline HMODULE ThisModule() {
    static const char marker = 0;
    return ModuleFromAddress(&marker);
}

// The file a bare or path-qualified module name resolves to (the search of LoadLibraryW);
// empty when no file is found.
std::wstring FindModuleFile(const std::wstring& fileName);

}  // namespace snapvue
