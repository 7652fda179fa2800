// Code-page conversion for the multi-language layer: Windows code-page numbers map to ICU
// converters through an explicit table (65001 is UTF-8), and charset names found in documents
// map to code-page numbers. The COM face of this piece can wrap these functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/hresult.h"

namespace snapvue {

inline constexpr UINT kCodePageUtf8 = 65001;
inline constexpr UINT kCodePageWindows1252 = 1252;

// The ICU converter name for a Windows code page; null for a code page the table lacks.
const char* IcuConverterForCodePage(UINT codePage);

// True when the table knows the code page.
bool IsCodePageSupported(UINT codePage);

// The code page of a charset label ("utf-8", "Shift_JIS", "windows-1252"...), compared without
// regard to case and surrounding blanks; 0 for an unknown or empty label.
UINT CodePageFromCharset(std::string_view label);

// Converts bytes written in codePage to UTF-8 (65001 input is checked and repaired the same
// way: malformed sequences become U+FFFD). The output is replaced, not appended to.
// E_POINTER for a null output, E_INVALIDARG for an unknown code page, E_OUTOFMEMORY; on failure
// *utf8 is unchanged.
HRESULT ConvertCodePageToUtf8(UINT codePage, std::string_view bytes, std::string* utf8);

// The same to wide characters.
HRESULT ConvertCodePageToWide(UINT codePage, std::string_view bytes, std::wstring* wide);

// Converts between two code pages of the table (ConvertString's shape): E_POINTER, E_INVALIDARG
// for an unknown code page on either side, E_OUTOFMEMORY. Characters the target cannot hold
// become its substitution character.
HRESULT ConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view bytes,
                        std::string* out);

}  // namespace snapvue
