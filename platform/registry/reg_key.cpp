/*
 * Implements RegKey on the Reg* functions. Create and Open get the new handle first and close the
 * old one only afterwards, so a failure leaves the held key as it was. The query helpers check the
 * value type and follow the two-call size protocol of RegQueryValueExW; the writers pass straight
 * through to RegSetValueExW and RegDeleteValueW.
 */
#include "platform/registry/reg_key.h"

#include <new>
#include <utility>

namespace snapvue {

// A self-move does nothing; otherwise the current key is closed before taking over other's.
RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_key = other.Release();
    }
    return *this;
}

LONG RegKey::Create(HKEY parent, const wchar_t* subKey, DWORD* disposition) {
    HKEY key = nullptr;
    // Keys are asked for with KEY_ALL_ACCESS and as non-volatile; no class or security attributes
    // are passed.
    LONG error = RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, disposition);
    if (error != ERROR_SUCCESS) return error;
    Close();
    m_key = key;
    return ERROR_SUCCESS;
}

LONG RegKey::Open(HKEY parent, const wchar_t* subKey) {
    HKEY key = nullptr;
    // Keys opened here ask only for KEY_READ.
    LONG error = RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS) return error;
    Close();
    m_key = key;
    return ERROR_SUCCESS;
}

void RegKey::Close() {
    if (m_key != nullptr) RegCloseKey(m_key);
    m_key = nullptr;
}

HKEY RegKey::Release() {
    return std::exchange(m_key, nullptr);
}

LONG RegKey::QueryString(const wchar_t* name, std::wstring& value) const {
    if (m_key == nullptr) return ERROR_INVALID_HANDLE;
    try {
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        // The first call passes no buffer, so it reports only the type and the size in bytes.
        LONG error = RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &bytes);
        // Another writer may grow the value between the size query and the read.
        for (int attempt = 0; error == ERROR_SUCCESS && attempt < 8; ++attempt) {
            if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
            // One wchar_t beyond the reported size is allocated, so a value stored without its
            // terminating NUL still fits: a size of n characters' worth of bytes gets n+1
            // characters.
            std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
            bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            error = RegQueryValueExW(m_key, name, nullptr, &type,
                                     reinterpret_cast<BYTE*>(text.data()), &bytes);
            // After ERROR_MORE_DATA, bytes holds the new size, so the next attempt allocates for
            // it; after eight attempts the loop gives up.
            if (error == ERROR_MORE_DATA) {
                error = ERROR_SUCCESS;
                continue;
            }
            if (error != ERROR_SUCCESS) break;
            // The type is checked again because the value may have been rewritten between the two
            // calls.
            if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
            // bytes is now the size actually written, which may be less than the buffer; a byte
            // count that is not a whole number of characters drops its last partial character.
            text.resize(bytes / sizeof(wchar_t));
            // Only one trailing NUL is removed; embedded NULs stay in the text.
            if (!text.empty() && text.back() == L'\0') text.pop_back();
            value = std::move(text);
            return ERROR_SUCCESS;
        }
        // Ending here with ERROR_SUCCESS means every attempt saw the value grow, which is reported
        // as ERROR_MORE_DATA.
        return error == ERROR_SUCCESS ? ERROR_MORE_DATA : error;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LONG RegKey::QueryDword(const wchar_t* name, DWORD& value) const {
    if (m_key == nullptr) return ERROR_INVALID_HANDLE;
    DWORD type = REG_NONE;
    DWORD number = 0;
    // The buffer is exactly one DWORD, so a longer value comes back as ERROR_MORE_DATA.
    DWORD bytes = sizeof number;
    LONG error =
        RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
    // A wrong type wins over ERROR_MORE_DATA, so a long value of another type reports
    // ERROR_UNSUPPORTED_TYPE.
    if ((error == ERROR_SUCCESS || error == ERROR_MORE_DATA) && type != REG_DWORD) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    if (error != ERROR_SUCCESS) return error;
    value = number;
    return ERROR_SUCCESS;
}

LONG RegKey::SetString(const wchar_t* name, std::wstring_view value, DWORD type) const {
    if (m_key == nullptr) return ERROR_INVALID_HANDLE;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    if (value.size() >= 0x3FFFFFFF) return ERROR_INVALID_PARAMETER;
    try {
        // The copy gives a NUL-terminated buffer, which a string_view does not guarantee.
        std::wstring text(value);
        // The byte count includes the terminator: "abc" is 4 characters times sizeof(wchar_t).
        auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(m_key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              bytes);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LONG RegKey::SetDword(const wchar_t* name, DWORD value) const {
    if (m_key == nullptr) return ERROR_INVALID_HANDLE;
    return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

LONG RegKey::DeleteValue(const wchar_t* name) const {
    if (m_key == nullptr) return ERROR_INVALID_HANDLE;
    return RegDeleteValueW(m_key, name);
}

}  // namespace snapvue
