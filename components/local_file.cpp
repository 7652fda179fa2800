/*
 * Turns a name that is either a plain path or a file: URL into a local path. SchemeLength decides
 * which kind it is. LocalPathFromName strips the scheme, host, query and fragment and passes the
 * rest to PercentDecode. FindLocalFile then checks the result by opening it as a regular file and
 * writes the path out only when that succeeds.
 */
#include "components/local_file.h"

#include <cwctype>

#include "components/component_support.h"
#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"

namespace snapvue::components {
namespace {

bool IsAsciiAlpha(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// The length of the URL scheme that starts name, 0 when name does not start with one. One-letter
// schemes are not taken: "c:" reads as a drive, not as a URL.
std::size_t SchemeLength(std::wstring_view name) {
    if (name.empty() || !IsAsciiAlpha(name[0])) return 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        wchar_t c = name[i];
        // "ab:x" returns 2, while "c:/x" returns 0 because i is 1 there, so a drive-like prefix is
        // read as a path.
        if (c == L':') return i >= 2 ? i : 0;
        bool schemeChar =
            IsAsciiAlpha(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!schemeChar) return 0;
    }
    // A name made only of scheme characters with no ":", such as "file", is taken as a plain path.
    return 0;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

std::wstring PercentDecode(std::wstring_view text) {
    std::string bytes;
    // Decoded bytes are gathered in a byte string, so a UTF-8 sequence split over several escapes
    // such as "%C3%A9" is joined before conversion; unescaped characters are re-encoded as UTF-8
    // to sit beside them.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            bytes += WideToUtf8(text.substr(i, 1));
        }
    }
    return Utf8ToWide(bytes);
}

}  // namespace

HRESULT LocalPathFromName(std::wstring_view name, std::wstring* path) {
    if (name.empty()) return E_INVALIDARG;
    std::size_t scheme = SchemeLength(name);
    if (scheme == 0) {
        path->assign(name);
        return S_OK;
    }
    if (!EqualsIgnoringCase(name.substr(0, scheme), L"file")) return INET_E_DOWNLOAD_FAILURE;
    std::wstring_view rest = name.substr(scheme + 1);
    // When there is no "?" or "#", find_first_of gives npos and substr keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of(L"?#"));
    if (rest.starts_with(L"//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find(L'/');
        if (slash == std::wstring_view::npos) return INET_E_INVALID_URL;
        std::wstring_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsIgnoringCase(host, L"localhost")) {
            return INET_E_INVALID_URL;
        }
        rest.remove_prefix(slash);
    }
    // A non-absolute URL such as "file:relative" ends up here.
    if (!rest.starts_with(L'/')) return INET_E_INVALID_URL;
    *path = PercentDecode(rest);
    return S_OK;
}

HRESULT FindLocalFile(std::wstring_view name, std::wstring* path) {
    std::wstring local;
    HRESULT hr = LocalPathFromName(name, &local);
    if (FAILED(hr)) return hr;
    UniqueFd fd;
    hr = OpenRegularFile(local, &fd, nullptr);
    if (FAILED(hr)) return hr;
    *path = std::move(local);
    return S_OK;
}

}  // namespace snapvue::components
