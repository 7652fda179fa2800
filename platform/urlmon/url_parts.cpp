#include "platform/urlmon/url_parts.h"

#include <cwctype>

#include "platform/base/wide_string.h"
#include "platform/wininet/url_text.h"

namespace snapvue {
namespace {

int DefaultPort(std::wstring_view scheme) {
    if (scheme == L"http") return 80;
    if (scheme == L"https") return 443;
    if (scheme == L"ftp") return 21;
    return 0;
}

}  // namespace

std::wstring UrlScheme(std::wstring_view url) {
    size_t colon = url.find(L':');
    if (colon == std::wstring_view::npos || colon == 0) return {};
    // iswalpha also accepts non-ASCII letters, hence the separate ASCII bound.
    if (!std::iswalpha(url[0]) || url[0] > 0x7F) return {};
    std::wstring scheme;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = url[i];
        bool ok = c <= 0x7F && (std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.');
        if (!ok) return {};
        scheme += static_cast<wchar_t>(std::towlower(c));
    }
    return scheme;
}

bool UrlHostAndPort(std::wstring_view url, std::wstring* host, int* port) {
    std::wstring scheme = UrlScheme(url);
    if (scheme.empty()) return false;
    std::wstring_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != L"//") return false;
    rest.remove_prefix(2);
    std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/\\?#"));
    // The last '@' ends the user info, so an '@' inside the user info stays out of the host.
    size_t at = authority.rfind(L'@');
    if (at != std::wstring_view::npos) authority.remove_prefix(at + 1);
    std::wstring_view hostText = authority;
    int portValue = DefaultPort(scheme);
    // "[::1]:8080" splits at its last colon into "[::1]" and 8080. In "[::1]" a ']' follows the
    // last colon, so the whole text is the host.
    size_t colon = authority.rfind(L':');
    // A colon inside brackets belongs to an IPv6 address.
    if (colon != std::wstring_view::npos &&
        authority.find(L']', colon) == std::wstring_view::npos) {
        hostText = authority.substr(0, colon);
        std::wstring_view digits = authority.substr(colon + 1);
        // A bare trailing colon, as in "a.b:", keeps the scheme's default port.
        if (!digits.empty()) {
            int value = 0;
            for (wchar_t c : digits) {
                if (c < L'0' || c > L'9' || value > 65535) return false;
                value = value * 10 + (c - L'0');
            }
            portValue = value;
        }
    }
    if (hostText.empty()) return false;
    if (host != nullptr) {
        *host = ToLower(hostText);
    }
    if (port != nullptr) *port = portValue;
    return true;
}

bool FileUrlToPath(std::wstring_view url, std::wstring* path) {
    if (!StartsWithIgnoringCase(url, L"file:")) return false;
    std::wstring_view rest = url.substr(5);
    rest = rest.substr(0, rest.find_first_of(L"?#"));
    if (rest.substr(0, 2) == L"//") {
        rest.remove_prefix(2);
        size_t slash = rest.find(L'/');
        std::wstring_view host = rest.substr(0, slash);
        // Together with the next check, only an empty host or "localhost" in any case is accepted.
        if (!host.empty() && !StartsWithIgnoringCase(host, L"localhost")) return false;
        if (!host.empty() && host.size() != 9) return false;
        if (slash == std::wstring_view::npos) return false;
        rest.remove_prefix(slash);
    }
    // "file:" alone, or "file:" with only a query or fragment, has no path.
    if (rest.empty()) return false;
    if (path != nullptr) *path = PercentDecode(rest);
    return true;
}

}  // namespace snapvue
