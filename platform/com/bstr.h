// BSTR: the length-prefixed wide string of automation interfaces. A BSTR points at its first
// character; the character count is stored in the 8 bytes before it (a UINT reserved word, then
// the UINT count), and a NUL always follows the last character. Embedded NULs are kept, so the
// length is SysStringLen, never wcslen. A null BSTR means the empty string everywhere.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/wintypes.h"

// Longest string a BSTR can hold (characters); longer requests fail like an allocation failure.
inline constexpr UINT kMaxBstrLength = 0x3FFFFFF0u;

// A copy of a NUL-terminated string; null for a null source or when memory runs out.
BSTR SysAllocString(LPCOLESTR text);
// A string of `length` characters copied from `text` (embedded NULs kept); a null text gives a
// zero-filled string of that length. Null when memory runs out or length > kMaxBstrLength.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Replaces *target with a copy of text (which may point into *target), freeing the old string.
// A null text stores null. FALSE (and *target unchanged) for a null target or out of memory.
INT SysReAllocString(BSTR* target, LPCOLESTR text);
// As SysReAllocString with an explicit length (see SysAllocStringLen for a null text).
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
// Characters in the string (embedded NULs counted); 0 for null.
UINT SysStringLen(BSTR text);
// Bytes of character data: SysStringLen * sizeof(OLECHAR); 0 for null.
UINT SysStringByteLen(BSTR text);

namespace snapvue {

// The string's characters, embedded NULs included; empty for null.
std::wstring BstrToWstring(BSTR text);
// A view of the string's characters; empty for null. Valid while the BSTR lives.
std::wstring_view BstrView(BSTR text);

// Owns one BSTR (or null). Constructors from text throw std::bad_alloc when memory runs out.
class Bstr {
public:
    Bstr() = default;
    // Null for a null pointer, otherwise a copy up to the first NUL.
    Bstr(const wchar_t* text);
    // A copy of every character of the view (an empty view gives an empty, non-null string).
    explicit Bstr(std::wstring_view text);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) Attach(std::exchange(other.m_str, nullptr));
        return *this;
    }
    ~Bstr() { SysFreeString(m_str); }

    BSTR Get() const { return m_str; }
    // Gives up ownership.
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    // Takes ownership of text, freeing the string held before.
    void Attach(BSTR text) {
        BSTR old = std::exchange(m_str, text);
        if (old != text) SysFreeString(old);
    }
    void Reset() { Attach(nullptr); }
    // For out-parameters: frees the string held and returns the address to fill.
    BSTR* Out() {
        Reset();
        return &m_str;
    }
    // Same as Out().
    BSTR* GetAddressOf() { return Out(); }

    UINT Length() const { return SysStringLen(m_str); }
    bool Empty() const { return Length() == 0; }
    std::wstring_view View() const { return BstrView(m_str); }
    std::wstring ToWstring() const { return BstrToWstring(m_str); }
    // A deep copy (null stays null); throws std::bad_alloc when memory runs out.
    Bstr Copy() const;

private:
    BSTR m_str = nullptr;
};

}  // namespace snapvue
