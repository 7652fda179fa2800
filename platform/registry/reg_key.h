// snapvue::RegKey: an owned registry key handle with helpers for the common value types.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace snapvue {

// Owns an HKEY and closes it when it goes; move-only. Operations on an empty RegKey answer
// ERROR_INVALID_HANDLE. A failed Create/Open keeps the key held before.
class RegKey {
public:
    RegKey() = default;
    // Takes ownership of key (a predefined root is fine: closing it is harmless).
    explicit RegKey(HKEY key) : m_key(key) {}
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : m_key(other.Release()) {}
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Creates parent\subKey (and every missing key on the way) or opens it when it exists,
    // and holds it in place of the key held before. Errors as RegCreateKeyExW.
    LONG Create(HKEY parent, const wchar_t* subKey, DWORD* disposition = nullptr);
    // Opens an existing parent\subKey; ERROR_FILE_NOT_FOUND when it is missing.
    LONG Open(HKEY parent, const wchar_t* subKey);
    void Close();

    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    // Gives up ownership and returns the key.
    HKEY Release();

    // Reads a REG_SZ or REG_EXPAND_SZ value without its terminating NUL (a null or empty name
    // is the default value). ERROR_UNSUPPORTED_TYPE for another type; value is unchanged on
    // any failure.
    LONG QueryString(const wchar_t* name, std::wstring& value) const;
    // Reads a REG_DWORD value; ERROR_UNSUPPORTED_TYPE for another type, value unchanged on
    // failure.
    LONG QueryDword(const wchar_t* name, DWORD& value) const;
    // Writes text (with its terminating NUL) as type, REG_SZ or REG_EXPAND_SZ.
    LONG SetString(const wchar_t* name, std::wstring_view value, DWORD type = REG_SZ) const;
    LONG SetDword(const wchar_t* name, DWORD value) const;
    LONG DeleteValue(const wchar_t* name) const;

private:
    HKEY m_key = nullptr;
};

}  // namespace snapvue
