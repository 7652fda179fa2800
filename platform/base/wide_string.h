// Small text helpers on wide strings, shared by the platform and the product: comparing without
// regard to case, trimming, changing case. Case follows towlower/towupper of the C library,
// character by character (no folding of one character to several).
#pragma once

#include <string>
#include <string_view>

namespace snapvue {

// True when a and b have the same length and agree character by character after towlower.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);
// The same for two terminated strings; false when either is null.
bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b);
bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix);
bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix);

// text without leading and trailing white space (iswspace).
std::wstring_view TrimWhitespace(std::wstring_view text);
// text without leading and trailing characters of blanks.
std::wstring_view TrimCharacters(std::wstring_view text, std::wstring_view blanks);

std::wstring ToLower(std::wstring_view text);
std::wstring ToUpper(std::wstring_view text);

}  // namespace snapvue
