/*
 * Holds the text rules behind the URL entry points. Percent decoding gathers each run of escapes
 * into bytes and reads them as UTF-8, falling back to Latin-1 for each bad byte. Encoding writes
 * UTF-8 escapes. CanonicalizeUrlText chains these steps: trim, keep the browser-mode tail aside,
 * decode, remove dot segments from a hierarchical path, encode, then rejoin. CopyUrlResult then
 * applies the caller-buffer protocol that canonicalising and combining share.
 */
#include "platform/wininet/url_text.h"

#include <cwctype>
#include <string>

#include "platform/base/utf8.h"

namespace snapvue {

namespace {

bool IsAsciiAlpha(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The byte of a "%XX" escape at text[i], or -1. "%00" is not decoded: a NUL would cut the
// string short for every caller that reads it as NUL-terminated.
int EscapedByte(std::wstring_view text, size_t i) {
    if (i + 2 >= text.size() || text[i] != L'%') return -1;
    int high = HexValue(text[i + 1]);
    int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return -1;
    // "%41" gives 65, while "%4G" and "%00" give -1 and stay literal text.
    int value = high * 16 + low;
    return value == 0 ? -1 : value;
}

// Length of the valid UTF-8 sequence at bytes[i], 0 when there is none; its code point in *cp.
size_t Utf8Sequence(const std::string& bytes, size_t i, char32_t* cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = b(i);
    size_t length;
    char32_t value;
    char32_t minimum;
    // A lead byte of 0x80–0xBF, which is a continuation byte, or of 0xF8 and above, matches no
    // branch and returns 0.
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the run is invalid.
    if (i + length > bytes.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b(i + k) & 0x3F);
    }
    // minimum rejects overlong forms; C0 80, for example, decodes to 0, which is below 0x80.
    // Surrogate code points and values above 0x10FFFF are rejected too. E2 82 AC gives 0x20AC with
    // length 3.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return length;
}

// A lone "%E9" cannot be UTF-8 because E9 needs two more bytes, so it becomes U+00E9 through the
// Latin-1 fallback.
void AppendDecodedRun(const std::string& bytes, std::wstring* out) {
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        size_t length = Utf8Sequence(bytes, i, &cp);
        if (length == 0) {
            // Not UTF-8: the byte stands for itself as a Latin-1 character.
            out->push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            out->push_back(static_cast<wchar_t>(cp));
            i += length;
        }
    }
}

// Unsafe means control characters and space, DEL, anything above 0x7E, and the characters double
// quote, "<" and ">".
bool IsUnsafe(wchar_t c) {
    return c <= 0x20 || c == 0x7F || c > 0x7E || c == L'"' || c == L'<' || c == L'>';
}

}  // namespace

size_t UrlSchemeLength(std::wstring_view text) {
    if (text.empty() || !IsAsciiAlpha(text[0])) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L':') return i >= 2 ? i : 0;
        if (!IsAsciiAlpha(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return 0;
    }
    return 0;
}

INTERNET_SCHEME UrlSchemeFromName(std::wstring_view name) {
    struct Known {
        const wchar_t* name;
        INTERNET_SCHEME scheme;
    };
    static const Known known[] = {
        {L"ftp", INTERNET_SCHEME_FTP},
        {L"gopher", INTERNET_SCHEME_GOPHER},
        {L"http", INTERNET_SCHEME_HTTP},
        {L"https", INTERNET_SCHEME_HTTPS},
        {L"file", INTERNET_SCHEME_FILE},
        {L"news", INTERNET_SCHEME_NEWS},
        {L"mailto", INTERNET_SCHEME_MAILTO},
        {L"socks", INTERNET_SCHEME_SOCKS},
        {L"javascript", INTERNET_SCHEME_JAVASCRIPT},
        {L"vbscript", INTERNET_SCHEME_VBSCRIPT},
        {L"res", INTERNET_SCHEME_RES},
    };
    for (const Known& k : known) {
        std::wstring_view candidate(k.name);
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::towlower(static_cast<wint_t>(name[i])) == static_cast<wint_t>(candidate[i]);
        if (same) return k.scheme;
    }
    return INTERNET_SCHEME_UNKNOWN;
}

bool IsHierarchicalUrl(std::wstring_view text) {
    size_t scheme = UrlSchemeLength(text);
    // scheme + 1 is at most text.size(), so the substr is valid even for "ab:".
    return scheme > 0 && text.substr(scheme + 1, 2) == L"//";
}

bool IsSlashScheme(std::wstring_view name) {
    INTERNET_SCHEME scheme = UrlSchemeFromName(name);
    return scheme == INTERNET_SCHEME_FILE || scheme == INTERNET_SCHEME_FTP ||
           scheme == INTERNET_SCHEME_HTTP || scheme == INTERNET_SCHEME_HTTPS;
}

std::wstring PercentDecode(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (EscapedByte(text, i) < 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        // A run of escapes decodes as one byte string, so multi-byte UTF-8 survives.
        std::string bytes;
        int byte;
        // Collecting the whole run keeps multi-byte characters whole: "%E2%82%AC" decodes to "€"
        // rather than three Latin-1 characters.
        while (i < text.size() && (byte = EscapedByte(text, i)) >= 0) {
            bytes.push_back(static_cast<char>(byte));
            i += 3;
        }
        AppendDecodedRun(bytes, &out);
    }
    return out;
}

std::wstring PercentEncode(std::wstring_view text, bool spacesOnly, bool percent) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Outside spacesOnly mode "%" is not unsafe, so existing escapes survive unless percent is
        // set. " " becomes "%20".
        bool encode = (c == L'%' && percent) || (spacesOnly ? c == L' ' : IsUnsafe(c));
        if (!encode) {
            out.push_back(c);
            continue;
        }
        // A non-ASCII character becomes one escape per UTF-8 byte.
        for (unsigned char byte : WideToUtf8(std::wstring_view(&c, 1))) {
            out.push_back(L'%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

std::wstring RemoveDotSegments(std::wstring_view path) {
    std::wstring_view in = path;
    std::wstring out;
    // Removes the last "/segment" from out, or clears out when it has no "/".
    auto dropLastSegment = [&out] {
        size_t slash = out.rfind(L'/');
        out.erase(slash == std::wstring::npos ? 0 : slash);
    };
    // Trace for "/a/b/../c/./d": "/a" and "/b" are appended; "/../" drops "/b"; "/c" is appended;
    // "/./" becomes "/"; "/d" is appended. The result is "/a/c/d".
    while (!in.empty()) {
        if (in.starts_with(L"../")) {
            in.remove_prefix(3);
        } else if (in.starts_with(L"./")) {
            in.remove_prefix(2);
        } else if (in.starts_with(L"/./")) {
            in.remove_prefix(2);
        } else if (in == L"/.") {
            in = L"/";
        } else if (in.starts_with(L"/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == L"/..") {
            in = L"/";
            dropLastSegment();
        } else if (in == L"." || in == L"..") {
            in = {};
        } else {
            // A leading "/" belongs to the segment it starts, so the search for the end begins
            // after it.
            size_t end = in.find(L'/', in[0] == L'/' ? 1 : 0);
            if (end == std::wstring_view::npos) end = in.size();
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

std::optional<std::wstring> CanonicalizeUrlText(std::wstring_view url, DWORD flags) {
    const bool browser = (flags & ICU_BROWSER_MODE) != 0;
    if (!browser) {
        // Outside browser mode, trailing spaces, tabs, CR and LF are trimmed, and text that is
        // only whitespace counts as empty.
        while (!url.empty() && (url.back() == L' ' || url.back() == L'\t' || url.back() == L'\r' ||
                                url.back() == L'\n'))
            url.remove_suffix(1);
    }
    if (url.empty()) return std::nullopt;

    // In browser mode the query and fragment are passed through untouched.
    size_t tailAt = browser ? url.find_first_of(L"?#") : std::wstring_view::npos;
    if (tailAt == std::wstring_view::npos) tailAt = url.size();
    std::wstring head(url.substr(0, tailAt));
    std::wstring_view tail = url.substr(tailAt);

    // Decoding comes first, so an escaped "%2E%2E" becomes ".." and is removed as a dot segment.
    if (flags & ICU_DECODE) head = PercentDecode(head);

    if (!(flags & ICU_NO_META) && IsHierarchicalUrl(head)) {
        // Adding 3 skips "://". Only a path that starts with "/" right after the authority is
        // processed, and outside browser mode the query stays in head and ends the path.
        size_t authority = UrlSchemeLength(head) + 3;
        size_t pathAt = head.find_first_of(L"/?#", authority);
        if (pathAt != std::wstring::npos && head[pathAt] == L'/') {
            size_t pathEnd = head.find_first_of(L"?#", pathAt);
            if (pathEnd == std::wstring::npos) pathEnd = head.size();
            // A drive ("/C:") is the root of a file path: ".." never climbs above it.
            size_t root = pathAt;
            if (pathEnd - pathAt >= 3 && IsAsciiAlpha(head[pathAt + 1]) &&
                (head[pathAt + 2] == L':' || head[pathAt + 2] == L'|'))
                root = pathAt + 3;
            std::wstring path =
                RemoveDotSegments(std::wstring_view(head).substr(root, pathEnd - root));
            // A drive whose remainder collapses to nothing still keeps its root slash: "/C:."
            // gives "/C:/".
            if (root != pathAt && path.empty() && pathEnd > root) path = L"/";
            head.replace(root, pathEnd - root, path);
        }
    }

    if (!(flags & ICU_NO_ENCODE))
        head = PercentEncode(head, (flags & ICU_ENCODE_SPACES_ONLY) != 0,
                             (flags & ICU_ENCODE_PERCENT) != 0);
    // In browser mode the tail skips decoding, dot removal and encoding; otherwise the tail is
    // empty.
    head.append(tail);
    return head;
}

BOOL CopyUrlResult(const std::wstring& result, LPWSTR buffer, LPDWORD length) {
    const size_t needed = result.size() + 1;
    if (buffer == nullptr || *length < needed) {
        *length = static_cast<DWORD>(needed);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    result.copy(buffer, result.size());
    buffer[result.size()] = L'\0';
    *length = static_cast<DWORD>(result.size());
    return TRUE;
}

}  // namespace snapvue
