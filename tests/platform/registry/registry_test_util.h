// Small helpers shared by the registry tests.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace snapvue::test {

// Saves an environment variable and puts it back when it goes.
class SavedEnv {
public:
    // Stores only the pointer to the name, so the caller's string must outlive this object; an
    // unset variable leaves m_value empty, which the destructor turns into unsetenv.
    explicit SavedEnv(const char* name) : m_name(name) {
        if (const char* value = getenv(name)) m_value = value;
    }
    // Puts back exactly what the constructor saw: the old text with overwrite, or no variable at
    // all.
    ~SavedEnv() {
        if (m_value) {
            setenv(m_name, m_value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

// The byte count includes the terminating NUL, so L"abc" is stored as (3 + 1) * sizeof(wchar_t)
// bytes; pass REG_EXPAND_SZ as type to store expandable text.
inline LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Passes the address of the by-value copy, so the value is always sizeof(DWORD) bytes.
inline LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

// The text of a REG_SZ value without its NUL, or "<error N>".
inline std::wstring GetText(HKEY key, const wchar_t* name) {
    // Holds at most 512 wide characters including the NUL; bytes starts as the buffer's full size
    // and the query replaces it with the length read.
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof buffer;
    DWORD type = REG_NONE;
    LONG error =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (error != ERROR_SUCCESS) return L"<error " + std::to_wstring(error) + L">";
    // Any other value type gives "<type N>", so a test comparing against text fails visibly.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return L"<type " + std::to_wstring(type) + L">";
    // Drops the stored NUL: four wide characters read for L"abc" become a three-character string.
    return std::wstring(buffer, bytes / sizeof(wchar_t) - 1);
}

// Creates (or opens) a key; fails the test when it cannot.
inline HKEY MakeKey(HKEY parent, const wchar_t* path) {
    HKEY key = nullptr;
    // EXPECT rather than ASSERT lets this helper return a value; on failure key stays nullptr and
    // the message names the path, with "(null)" for a null path.
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "creating " << testing::PrintToString(std::wstring(path ? path : L"(null)"));
    // The caller owns the handle and must close it with RegCloseKey.
    return key;
}

inline LONG OpenKey(HKEY parent, const wchar_t* path, HKEY* key) {
    return RegOpenKeyExW(parent, path, 0, KEY_READ, key);
}

inline bool KeyExists(HKEY parent, const wchar_t* path) {
    HKEY key = nullptr;
    // Any open error, not only a missing key, counts as absent; the handle is closed at once so
    // checking never leaks one.
    if (OpenKey(parent, path, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace snapvue::test
