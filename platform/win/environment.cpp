/*
 * Wide-character environment calls built over the C library's getenv, setenv and unsetenv,
 * converting names and values between wide strings and UTF-8. Every read and write takes one
 * process-wide mutex. _wgetenv hands out pointers into per-name wide copies, and any write through
 * WriteLocked drops the copy for that name.
 */
#include "platform/win/environment.h"

#include <stdlib.h>

#include <cwchar>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/utf8.h"
#include "platform/win/last_error.h"

namespace {

std::mutex& EnvironmentLock() {
    static std::mutex lock;
    return lock;
}

// Wide copies handed out by _wgetenv, kept per name until that name changes.
std::map<std::wstring, std::unique_ptr<std::wstring>>& WideValues() {
    // Each value sits in its own heap string, so refreshing or erasing one name leaves the buffer
    // handed out for another name where it is.
    static std::map<std::wstring, std::unique_ptr<std::wstring>> values;
    return values;
}

bool IsValidName(const wchar_t* name) {
    return name != nullptr && *name != L'\0' && std::wcschr(name, L'=') == nullptr;
}

// The caller holds EnvironmentLock. The result is a wide copy, so it stays valid after the lock is
// released.
std::optional<std::wstring> ReadLocked(const std::wstring& name) {
    const char* value = getenv(snapvue::WideToUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return snapvue::Utf8ToWide(value);
}

bool WriteLocked(const std::wstring& name, const wchar_t* value) {
    std::string narrowName = snapvue::WideToUtf8(name);
    int result = value == nullptr
                     ? unsetenv(narrowName.c_str())
                     : setenv(narrowName.c_str(), snapvue::WideToUtf8(value).c_str(), 1);
    // A pointer _wgetenv handed out for this name is void from now on, as with the C runtime.
    WideValues().erase(name);
    return result == 0;
}

}  // namespace

namespace snapvue {

std::optional<std::wstring> GetEnvironment(const std::wstring& name) {
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    return ReadLocked(name);
}

}  // namespace snapvue

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (name == nullptr || *name == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::wstring> value = snapvue::GetEnvironment(name);
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    DWORD length = static_cast<DWORD>(value->size());
    // With value "abc" (length 3), a size of 3 or less returns 4 and leaves the buffer alone; a
    // size of 4 copies four characters, NUL included, and returns 3.
    if (buffer == nullptr || size <= length) return length + 1;
    std::wmemcpy(buffer, value->c_str(), value->size() + 1);
    return length;
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    // Only writing refuses a name containing '='; GetEnvironmentVariableW rejects just null and
    // empty names.
    if (!IsValidName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    return WriteLocked(name, value) ? TRUE : FALSE;
}

wchar_t* _wgetenv(const wchar_t* name) {
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    std::optional<std::wstring> value = ReadLocked(name);
    if (!value) return nullptr;
    // operator[] inserts an empty slot for a name seen for the first time, and the next line fills
    // it.
    std::unique_ptr<std::wstring>& cached = WideValues()[name];
    // Changed behind our back (setenv from elsewhere): refresh the copy.
    if (!cached || *cached != *value) cached = std::make_unique<std::wstring>(*value);
    return cached->data();
}

int _wputenv(const wchar_t* assignment) {
    if (assignment == nullptr) return -1;
    const wchar_t* equals = std::wcschr(assignment, L'=');
    if (equals == nullptr || equals == assignment) return -1;
    // The name ends at the first '=', so "A=b=c" sets A to "b=c", and the name can never contain
    // '='.
    std::wstring name(assignment, equals);
    const wchar_t* value = equals + 1;
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    return WriteLocked(name, *value == L'\0' ? nullptr : value) ? 0 : -1;
}
