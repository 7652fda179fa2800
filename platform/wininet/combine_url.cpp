// Reference resolution is uriparser's; around it, the text is made acceptable to a strict
// RFC 3986 parser and restored afterwards, so that Windows-style URLs survive unchanged.
#include <uriparser/Uri.h>

#include <new>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"
#include "platform/wininet/url_text.h"
#include "platform/wininet/wininet.h"

namespace {

// Owns one UriUriW. m_owned is set only after a successful Parse or Resolve, so the destructor
// frees members only when uriparser filled them. Copying is deleted so the same members are never
// freed twice.
class ParsedUri {
public:
    ParsedUri() = default;
    ~ParsedUri() {
        if (m_owned) uriFreeUriMembersW(&m_uri);
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool Parse(const std::wstring& text) {
        const wchar_t* errorPos = nullptr;
        m_owned = uriParseSingleUriW(&m_uri, text.c_str(), &errorPos) == URI_SUCCESS;
        return m_owned;
    }
    // In uriparser's identical-scheme compatibility mode, a reference that repeats the base's
    // scheme, such as "http:x" against an http base, resolves as if it had no scheme.
    bool Resolve(const ParsedUri& relative, const ParsedUri& base) {
        m_owned = uriAddBaseUriExW(&m_uri, &relative.m_uri, &base.m_uri,
                                   URI_RESOLVE_IDENTICAL_SCHEME_COMPAT) == URI_SUCCESS;
        return m_owned;
    }
    bool HasScheme() const { return m_uri.scheme.first != nullptr; }
    // The required count excludes the terminator, so the buffer gets one extra slot for the NUL
    // that uriToStringW writes, and the resize then drops it.
    bool ToString(std::wstring* text) const {
        int chars = 0;
        if (uriToStringCharsRequiredW(&m_uri, &chars) != URI_SUCCESS) return false;
        std::wstring out(static_cast<size_t>(chars) + 1, L'\0');
        int written = 0;
        if (uriToStringW(out.data(), &m_uri, chars + 1, &written) != URI_SUCCESS) return false;
        out.resize(static_cast<size_t>(chars));
        *text = std::move(out);
        return true;
    }

private:
    UriUriW m_uri{};
    bool m_owned = false;
};

// Characters that reach the parser unescaped are ASCII letters, digits and the listed marks. "%",
// "[", "]", spaces and all non-ASCII characters fall outside this set.
bool IsUriCharacter(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
        return true;
    return std::wstring_view(L"-._~:/?@!$&'()*+,;=").find(c) != std::wstring_view::npos;
}

// Writes each UTF-8 byte of c as uppercase "%XX", so "é" (U+00E9) becomes "%C3%A9".
void AppendEscaped(wchar_t c, std::wstring* out) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    for (unsigned char byte : snapvue::WideToUtf8(std::wstring_view(&c, 1))) {
        out->push_back(L'%');
        out->push_back(digits[byte >> 4]);
        out->push_back(digits[byte & 0xF]);
    }
}

// Escapes every "%" and every character the parser rejects. The inverse is one plain decoding
// of every escape (Restore): original escapes come back as they were written.
std::wstring Prepare(std::wstring_view text, bool slashes) {
    std::wstring s(text);
    if (slashes) {
        size_t end = s.find_first_of(L"?#");
        if (end == std::wstring::npos) end = s.size();
        for (size_t i = 0; i < end; ++i)
            if (s[i] == L'\\') s[i] = L'/';
    }
    // An IPv6 literal host is escaped whole, brackets included: the parser then takes it as a
    // plain host name and writes it back exactly as it was, not in its expanded form.
    size_t authorityAt = std::wstring::npos, authorityEnd = std::wstring::npos;
    // Without "//", both bounds stay npos, so no "[" counts as the start of a literal.
    size_t scheme = snapvue::UrlSchemeLength(s);
    size_t afterScheme = scheme == 0 ? 0 : scheme + 1;
    if (s.compare(afterScheme, 2, L"//") == 0) {
        authorityAt = afterScheme + 2;
        authorityEnd = s.find_first_of(L"/?#", authorityAt);
        if (authorityEnd == std::wstring::npos) authorityEnd = s.size();
    }
    std::wstring out;
    out.reserve(s.size() + s.size() / 4);
    bool fragment = false;
    bool literal = false;
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        bool keep;
        // Everything from "[" through "]" is escaped, digits included, so "[::1]" becomes
        // "%5B%3A%3A%31%5D".
        if (literal || (c == L'[' && i >= authorityAt && i < authorityEnd)) {
            literal = c != L']';
            keep = false;
        } else if (c == L'#') {
            keep = !fragment;
            fragment = true;
        } else {
            keep = IsUriCharacter(c);
        }
        if (keep)
            out.push_back(c);
        else
            AppendEscaped(c, &out);
    }
    return out;
}

int Hex(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// Each "%XX" becomes one byte and every other character one byte, and the result is read as UTF-8.
// An original "%41" was sent as "%2541" and so comes back as "%41".
std::wstring Restore(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 &&
            Hex(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(static_cast<char>(text[i]));
        }
    }
    return snapvue::Utf8ToWide(bytes);
}

// Backslashes count as separators according to the relative reference's scheme when it has one,
// and otherwise according to the base's scheme.
bool SlashesFor(std::wstring_view base, std::wstring_view relative) {
    size_t scheme = snapvue::UrlSchemeLength(relative);
    if (scheme > 0) return snapvue::IsSlashScheme(relative.substr(0, scheme));
    scheme = snapvue::UrlSchemeLength(base);
    return scheme > 0 && snapvue::IsSlashScheme(base.substr(0, scheme));
}

}  // namespace

BOOL InternetCombineUrlW(LPCWSTR base, LPCWSTR relative, LPWSTR buffer, LPDWORD length,
                         DWORD flags) {
    if (base == nullptr || relative == nullptr || length == nullptr ||
        (buffer == nullptr && *length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        // A base without a scheme of two or more characters, such as "C:\x", is rejected before
        // any parsing.
        if (snapvue::UrlSchemeLength(base) == 0) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        const bool slashes = SlashesFor(base, relative);
        ParsedUri baseUri, relativeUri, combined;
        std::wstring text;
        // Both texts are prepared under the same slash rule. A base parsed without a scheme, or
        // any parse, resolve or serialise failure, is reported as an invalid URL.
        if (!baseUri.Parse(Prepare(base, slashes)) || !baseUri.HasScheme() ||
            !relativeUri.Parse(Prepare(relative, slashes)) ||
            !combined.Resolve(relativeUri, baseUri) || !combined.ToString(&text)) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        // The restored text gets the same canonicalisation and buffer protocol as
        // InternetCanonicalizeUrlW, with the caller's flags.
        std::optional<std::wstring> result = snapvue::CanonicalizeUrlText(Restore(text), flags);
        if (!result) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        return snapvue::CopyUrlResult(*result, buffer, length);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
