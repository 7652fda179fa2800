/*
 * Converts GUIDs to and from the 38-character braced form {8-4-4-4-12}. FormatGuid writes
 * uppercase hex. ParseGuid accepts either case, checks the length, the braces and the dash
 * positions, then reads each field with ParseHex. The three OLE-style functions at the end wrap
 * these two, adding null checks and their own return codes.
 */
#include "platform/base/guid.h"

#include <cwchar>

namespace snapvue {
namespace {

// Returns -1 for any character that is not a hexadecimal digit, which ParseHex treats as failure.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads exactly the first digits characters and ignores anything after them; for example "1A-"
// with 2 digits gives 26. On failure *value is left untouched.
bool ParseHex(std::wstring_view text, std::size_t digits, std::uint64_t* value) {
    if (text.size() < digits) return false;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int v = HexValue(text[i]);
        if (v < 0) return false;
        result = (result << 4) | static_cast<std::uint64_t>(v);
    }
    *value = result;
    return true;
}

}  // namespace

std::wstring FormatGuid(REFGUID guid) {
    // 38 characters plus the terminator.
    wchar_t buffer[39];
    std::swprintf(buffer, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return buffer;
}

bool ParseGuid(std::wstring_view text, GUID* out) {
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    // The four dashes sit at fixed offsets 9, 14, 19 and 24, counting the opening brace as 0.
    if (text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-') return false;
    std::uint64_t d1, d2, d3, v;
    GUID guid{};
    if (!ParseHex(text.substr(1), 8, &d1) || !ParseHex(text.substr(10), 4, &d2) ||
        !ParseHex(text.substr(15), 4, &d3)) {
        return false;
    }
    guid.Data1 = static_cast<DWORD>(d1);
    guid.Data2 = static_cast<WORD>(d2);
    guid.Data3 = static_cast<WORD>(d3);
    // The start of each byte pair: two before the dash at 24, then six after it.
    static constexpr std::size_t kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(text.substr(kByteOffsets[i]), 2, &v)) return false;
        guid.Data4[i] = static_cast<BYTE>(v);
    }
    *out = guid;
    return true;
}

}  // namespace snapvue

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferLength) {
    // Returns 0 when the buffer has fewer than 39 characters; otherwise it returns 39, which
    // counts the terminator.
    if (buffer == nullptr || bufferLength < 39) return 0;
    std::wstring text = snapvue::FormatGuid(guid);
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
    // A malformed string gives CO_E_CLASSSTRING here but E_INVALIDARG in IIDFromString, and in
    // both *clsid is left unchanged.
    return snapvue::ParseGuid(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    if (text == nullptr || iid == nullptr) return E_INVALIDARG;
    return snapvue::ParseGuid(text, iid) ? S_OK : E_INVALIDARG;
}
