// Self-registration of an in-process server: each class by its registry script (resource
// "REGISTRY" #n of the module) and the module's type library (resource "TYPELIB" #1), both with
// registration reference counts so that several installations can share one registration.
//
// The counts are REG_DWORD values "RefCount" under HKCR\CLSID\{clsid}\InprocServer32 (per
// class) and under HKCR\TypeLib\{libid}\M.m\<lcid decimal>\Win32 (the library).
// The scripts get one replacement variable, RELATIVE_PATH: the module's file name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/com/class_factory.h"
#include "platform/registry/registry.h"

struct ITypeLib;

namespace snapvue {

// What a module's own paths are cut to: the text after the last "\" or "/" (both count as
// separators here, POSIX paths using "/"); the whole path when it has neither.
std::wstring RelativeModulePath(std::wstring_view fullPath);

// Adjusts the RefCount value of an open key. A missing value or one that is not 4 bytes counts
// as 0. Registering: +1, written back. Unregistering: 2 or more -> -1, written back; 1 -> the
// value is deleted; 0 -> nothing is written. *count (when not null) gets the new count. The
// HRESULT of a failed write or delete, else S_OK.
HRESULT AdjustRegistrationCount(HKEY key, bool registering, DWORD* count);

// The seams of registration, for tests: how the type library is registered and how the retry
// waits.
struct ServerRegistrationHooks {
    HRESULT (*registerTypeLib)(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir) = nullptr;
    void (*wait)(DWORD milliseconds) = nullptr;
};

// The time registration waits before it tries the type library once more.
inline constexpr DWORD kTypeLibRetryMilliseconds = 172;

// UpdateRegistry of one class (entry.registryScript, entry.clsid):
//   register: run the script (its failure is returned at once), then add 1 to the RefCount;
//   unregister: subtract 1 from the RefCount and run the script in unregister mode when it
//   reaches 0 (the script's result is returned then, S_OK otherwise).
// E_FAIL when HKCR\CLSID\{clsid}\InprocServer32 cannot be opened (in unregister mode nothing is
// removed then). E_INVALIDARG for an entry without a script.
HRESULT UpdateClassRegistry(HMODULE module, const ClassTableEntry& entry, bool registering);

// DllRegisterServer: every class in table order (the first failure stops and is returned), then
// the type library: loaded from the module, registered under the module's file name with an
// empty help folder (a failure is retried once after kTypeLibRetryMilliseconds; the second
// result stands), then 1 is added to its RefCount (E_FAIL when its Win32 key cannot be opened).
HRESULT RegisterServer(HMODULE module, std::span<const ClassTableEntry> classes,
                       const ServerRegistrationHooks& hooks = {});

// DllUnregisterServer's work: the library's RefCount is decreased, every class is unregistered
// (each by its own count), then the library is unregistered when its count reached 0 or
// registered again otherwise. Stops at once (E_FAIL or the load failure) when the library cannot
// be loaded or its Win32 key opened; else S_FALSE while registrations remain, S_OK otherwise.
// The entry point itself answers S_OK whatever this returns.
HRESULT UnregisterServer(HMODULE module, std::span<const ClassTableEntry> classes,
                         const ServerRegistrationHooks& hooks = {});

}  // namespace snapvue
