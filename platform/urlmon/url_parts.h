// Small URL helpers of the URL moniker layer: the scheme, host and port of a URL, and file: URLs
// as paths. They read the text as it is (no canonicalising) and never fail loudly.
#pragma once

#include <string>
#include <string_view>

namespace snapvue {

// The scheme in lower case ("http" for "HTTP://a"); empty when the text before the first ':'
// is not a scheme (empty, not starting with a letter, or holding other than letters, digits,
// '+', '-', '.').
std::wstring UrlScheme(std::wstring_view url);

// Host (lower case, without user info) and port of "scheme://[user@]host[:port]/…". The port is
// the one written, else the scheme's default (http 80, https 443, ftp 21), else 0. False (and
// the outputs untouched) when the URL has no "//" authority or its host is empty; either output
// may be null.
bool UrlHostAndPort(std::wstring_view url, std::wstring* host, int* port);

// The path of a file: URL ("file:///p", "file://localhost/p", "file:/p"), decoded, without
// query or fragment (escapes decoded as InternetCanonicalizeUrlW does). False (path untouched) for
// another scheme, another host or an empty path; path may be null.
bool FileUrlToPath(std::wstring_view url, std::wstring* path);

}  // namespace snapvue
