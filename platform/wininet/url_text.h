// The text rules shared by the URL functions: scheme names, percent-escapes, dot segments and
// the canonicalising pass itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/wininet/wininet.h"

namespace snapvue {

// Length of the scheme name before the ":" that ends it, or 0 when text does not start with a
// scheme (a letter, then letters, digits, "+", "-", "."; one letter alone is a drive).
size_t UrlSchemeLength(std::wstring_view text);
// The scheme's number (case-insensitive), INTERNET_SCHEME_UNKNOWN for names not listed.
INTERNET_SCHEME UrlSchemeFromName(std::wstring_view name);
// True when the scheme is followed by "//".
bool IsHierarchicalUrl(std::wstring_view text);
// Schemes in which "\" separates path segments as "/" does: file, ftp, http, https.
bool IsSlashScheme(std::wstring_view name);

// Decodes every percent-escape (rules in wininet.h); never fails.
std::wstring PercentDecode(std::wstring_view text);
// Encodes unsafe characters (or only spaces), and "%" when percent is set.
std::wstring PercentEncode(std::wstring_view text, bool spacesOnly, bool percent);
// RFC 3986 remove_dot_segments.
std::wstring RemoveDotSegments(std::wstring_view path);

// InternetCanonicalizeUrlW without the buffer: nothing for an empty url.
std::optional<std::wstring> CanonicalizeUrlText(std::wstring_view url, DWORD flags);

// The buffer protocol of wininet.h for a finished result.
BOOL CopyUrlResult(const std::wstring& result, LPWSTR buffer, LPDWORD length);

}  // namespace snapvue
