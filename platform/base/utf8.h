// Conversions between the wide strings used inside (UTF-32 wchar_t here) and UTF-8, used at
// file, console and library boundaries. Invalid input never fails: each bad sequence or code
// point becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace snapvue {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

}  // namespace snapvue
