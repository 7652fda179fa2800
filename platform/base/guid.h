// GUIDs: the identity of interfaces and classes, written in the registry's "{…}" form.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/hresult.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}
constexpr bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

namespace snapvue {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::wstring FormatGuid(REFGUID guid);

// Accepts the braced form only, hex digits in either case; false (and *out untouched) for
// anything else.
bool ParseGuid(std::wstring_view text, GUID* out);

struct GuidHash {
    std::size_t operator()(REFGUID guid) const noexcept {
        std::uint64_t words[2];
        std::memcpy(words, &guid, sizeof words);
        return std::hash<std::uint64_t>()(words[0] * 0x9E3779B97F4A7C15ull ^ words[1]);
    }
};

}  // namespace snapvue

// Writes the braced form into buffer; returns the characters written with the terminating NUL,
// or 0 when buffer is null or shorter than 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferLength);

// E_INVALIDARG for a null argument; CO_E_CLASSSTRING when text is not a braced GUID.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// E_INVALIDARG for a null argument or text that is not a braced GUID.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
