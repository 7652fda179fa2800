/*
 * Allocates BSTRs with CoTaskMemAlloc. Each block is an 8-byte header holding the length, then the
 * characters, then a NUL, and the BSTR points just past the header, so HeaderOf steps back to read
 * the length or free the block. The reallocation functions build the new string before freeing the
 * old one. Bstr wraps these calls and turns a null result into std::bad_alloc.
 */
#include "platform/com/bstr.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/memory.h"

namespace {

// The header sits right before the characters: the count is the word directly in front of
// them, and the header keeps the characters 8-byte aligned.
struct BstrHeader {
    UINT reserved;
    UINT length;
};
// Keeps length as the word directly before the characters and the characters 8-byte aligned.
static_assert(sizeof(BstrHeader) == 8);

BstrHeader* HeaderOf(BSTR text) {
    return reinterpret_cast<BstrHeader*>(reinterpret_cast<char*>(text) - sizeof(BstrHeader));
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // This check comes before the byte count is computed. A length of 3 needs the header plus 4
    // characters, the last one being the NUL.
    if (length > kMaxBstrLength) return nullptr;
    SIZE_T bytes = sizeof(BstrHeader) + (static_cast<SIZE_T>(length) + 1) * sizeof(OLECHAR);
    auto* header = static_cast<BstrHeader*>(CoTaskMemAlloc(bytes));
    if (header == nullptr) return nullptr;
    header->reserved = 0;
    header->length = length;
    BSTR result = reinterpret_cast<BSTR>(header + 1);
    if (text != nullptr) {
        std::memcpy(result, text, static_cast<SIZE_T>(length) * sizeof(OLECHAR));
    } else {
        std::memset(result, 0, static_cast<SIZE_T>(length) * sizeof(OLECHAR));
    }
    // The terminator is written even when the copied text has none at that position.
    result[length] = L'\0';
    return result;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (text == nullptr) return nullptr;
    SIZE_T length = std::wcslen(text);
    // The size_t length is checked before it is narrowed to UINT, so an oversized string fails
    // instead of being truncated.
    if (length > kMaxBstrLength) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (target == nullptr) return FALSE;
    // Allocate first: text may point into the old string.
    BSTR copy = SysAllocStringLen(text, length);
    // On failure the old string is left in *target, untouched.
    if (copy == nullptr) return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

INT SysReAllocString(BSTR* target, LPCOLESTR text) {
    if (target == nullptr) return FALSE;
    if (text == nullptr) {
        SysFreeString(*target);
        *target = nullptr;
        return TRUE;
    }
    SIZE_T length = std::wcslen(text);
    if (length > kMaxBstrLength) return FALSE;
    return SysReAllocStringLen(target, text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
    if (text != nullptr) CoTaskMemFree(HeaderOf(text));
}

UINT SysStringLen(BSTR text) {
    return text == nullptr ? 0 : HeaderOf(text)->length;
}

UINT SysStringByteLen(BSTR text) {
    return SysStringLen(text) * static_cast<UINT>(sizeof(OLECHAR));
}

namespace snapvue {

std::wstring BstrToWstring(BSTR text) {
    return std::wstring(BstrView(text));
}

std::wstring_view BstrView(BSTR text) {
    if (text == nullptr) return {};
    return std::wstring_view(text, SysStringLen(text));
}

Bstr::Bstr(const wchar_t* text) {
    if (text == nullptr) return;
    m_str = SysAllocString(text);
    // A non-null source that cannot be allocated throws rather than leaving a null that would look
    // like the empty string.
    if (m_str == nullptr) throw std::bad_alloc();
}

Bstr::Bstr(std::wstring_view text) {
    // The check before the UINT cast keeps an oversized view from being silently truncated.
    if (text.size() > kMaxBstrLength) throw std::bad_alloc();
    m_str = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (m_str == nullptr) throw std::bad_alloc();
}

Bstr Bstr::Copy() const {
    Bstr copy;
    if (m_str != nullptr) {
        // The copy uses the stored length rather than wcslen, so embedded NULs are kept.
        copy.m_str = SysAllocStringLen(m_str, Length());
        if (copy.m_str == nullptr) throw std::bad_alloc();
    }
    return copy;
}

}  // namespace snapvue
