// Environment variables of the process in their wide forms. All of them go through one lock, so
// threads that read and change the environment through these functions never race.
#pragma once

#include <optional>
#include <string>

#include "platform/base/hresult.h"

// The value's length in characters, without the NUL, when it fits in size characters; the size
// needed, NUL included, when it does not (buffer then untouched); 0 and ERROR_ENVVAR_NOT_FOUND
// when the variable is not set; 0 and ERROR_INVALID_PARAMETER for a null or empty name.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable. FALSE and ERROR_INVALID_PARAMETER for a null or empty name
// or one containing "=".
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

// The value, or null when the variable is not set or name is null. The pointer stays valid until
// the variable is next changed.
wchar_t* _wgetenv(const wchar_t* name);
// "NAME=value" sets the variable, "NAME=" removes it; 0 on success, -1 for a null string, one
// without "=" or with an empty name.
int _wputenv(const wchar_t* assignment);

namespace snapvue {

// The variable's value, or nothing when it is not set.
std::optional<std::wstring> GetEnvironment(const std::wstring& name);

}  // namespace snapvue
