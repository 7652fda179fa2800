/*
 * Splits a URL into the URL_COMPONENTSW pieces. Crack records each component as an offset and
 * length into the caller's text, along with the scheme number and port. InternetCrackUrlW then
 * serves each requested field in one of two ways: a pointer into the caller's text, or a copy into
 * the caller's buffer, optionally decoded and escaped. Every copy is built and measured before
 * anything is written.
 */
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

#include "platform/wininet/url_text.h"
#include "platform/wininet/wininet.h"

namespace {

// A component as a range of the cracked text; absent components have no position.
struct Part {
    size_t at = std::wstring_view::npos;
    size_t length = 0;
    bool Present() const { return at != std::wstring_view::npos; }
};

// Holds the result of Crack. port starts as the scheme's default and is replaced only by explicit
// digits.
struct Cracked {
    Part scheme, host, user, password, path, extra;
    INTERNET_SCHEME number = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = 0;
};

// Schemes without a known default port get INTERNET_INVALID_PORT_NUMBER.
INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme) {
    switch (scheme) {
        case INTERNET_SCHEME_FTP:
            return INTERNET_DEFAULT_FTP_PORT;
        case INTERNET_SCHEME_GOPHER:
            return INTERNET_DEFAULT_GOPHER_PORT;
        case INTERNET_SCHEME_HTTP:
            return INTERNET_DEFAULT_HTTP_PORT;
        case INTERNET_SCHEME_HTTPS:
            return INTERNET_DEFAULT_HTTPS_PORT;
        default:
            return INTERNET_INVALID_PORT_NUMBER;
    }
}

// A drive is a letter followed by ":" or "|", then the end of the text or a slash. "C|/x" and "d:"
// both qualify.
bool IsDrive(std::wstring_view text, size_t at) {
    return at + 1 < text.size() &&
           ((text[at] >= L'a' && text[at] <= L'z') || (text[at] >= L'A' && text[at] <= L'Z')) &&
           (text[at + 1] == L':' || text[at + 1] == L'|') &&
           (at + 2 == text.size() || text[at + 2] == L'/' || text[at + 2] == L'\\');
}

// Splits text into cracked; the error code, or 0.
DWORD Crack(std::wstring_view text, Cracked* cracked) {
    size_t schemeLength = snapvue::UrlSchemeLength(text);
    // A one-letter prefix such as "C:" is not a scheme, so a bare drive path fails here.
    if (schemeLength == 0) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    cracked->scheme = {0, schemeLength};
    cracked->number = snapvue::UrlSchemeFromName(text.substr(0, schemeLength));
    cracked->port = DefaultPort(cracked->number);
    const bool file = cracked->number == INTERNET_SCHEME_FILE;

    size_t at = schemeLength + 1;
    // The ":" found by UrlSchemeLength lies inside text, so at is at most text.size() and the
    // substr is valid.
    if (text.substr(at, 2) == L"//") {
        at += 2;
        if (file && IsDrive(text, at)) {
            // "file://C:/x": a drive where the host would be.
            cracked->host = {at, 0};
        } else {
            const wchar_t* ends =
                snapvue::IsSlashScheme(text.substr(0, schemeLength)) ? L"/?#\\" : L"/?#";
            size_t end = text.find_first_of(ends, at);
            if (end == std::wstring_view::npos) end = text.size();
            std::wstring_view authority = text.substr(at, end - at);
            size_t hostAt = at;
            // The last "@" ends the user info, and the first ":" inside it splits user from
            // password. "a@b:p:q@h" gives user "a@b", password "p:q" and host "h".
            size_t userEnd = authority.rfind(L'@');
            if (userEnd != std::wstring_view::npos) {
                std::wstring_view userInfo = authority.substr(0, userEnd);
                size_t colon = userInfo.find(L':');
                if (colon == std::wstring_view::npos) {
                    cracked->user = {at, userInfo.size()};
                } else {
                    cracked->user = {at, colon};
                    cracked->password = {at + colon + 1, userInfo.size() - colon - 1};
                }
                hostAt = at + userEnd + 1;
            }
            std::wstring_view hostPort = text.substr(hostAt, end - hostAt);
            // The port follows the last ":" that is not inside an IPv6 literal.
            size_t colon = hostPort.rfind(L':');
            size_t bracket = hostPort.rfind(L']');
            // In "[::1]:8080" the last ":" follows "]", so the port is 8080; in "[::1]" the last
            // ":" lies before "]", so there is no port.
            if (colon != std::wstring_view::npos &&
                (bracket == std::wstring_view::npos || colon > bracket)) {
                std::wstring_view digits = hostPort.substr(colon + 1);
                // "host:" with no digits keeps the default port, but the colon is still cut from
                // the host.
                if (!digits.empty()) {
                    // At most five digits keeps the sum within a DWORD before the 65535 check.
                    if (digits.size() > 5) return ERROR_INTERNET_INVALID_URL;
                    DWORD port = 0;
                    for (wchar_t c : digits) {
                        if (c < L'0' || c > L'9') return ERROR_INTERNET_INVALID_URL;
                        port = port * 10 + static_cast<DWORD>(c - L'0');
                    }
                    if (port > 65535) return ERROR_INTERNET_INVALID_URL;
                    cracked->port = static_cast<INTERNET_PORT>(port);
                }
                hostPort = hostPort.substr(0, colon);
            }
            cracked->host = {hostAt, hostPort.size()};
            at = end;
        }
    }
    // A drive path is given without the "/" in front of it ("file:///C:/x" -> "C:/x").
    if (file && at < text.size() && text[at] == L'/' && IsDrive(text, at + 1)) ++at;
    // The extra part keeps its leading "?" or "#". Without "//", as in "mailto:x", the path starts
    // right after the ":" and host, user and password stay absent.
    size_t extraAt = text.find_first_of(L"?#", at);
    if (extraAt == std::wstring_view::npos) extraAt = text.size();
    cracked->path = {at, extraAt - at};
    cracked->extra = {extraAt, text.size() - extraAt};
    return 0;
}

// Ties a component to the caller's pointer and length fields so that every field goes through the
// same loops.
struct Slot {
    LPWSTR* pointer;
    DWORD* length;
    Part part;
};

}  // namespace

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components) {
    if (url == nullptr || components == nullptr ||
        components->dwStructSize != sizeof(URL_COMPONENTSW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        // A urlLength of 0 means the URL is NUL-terminated.
        std::wstring_view text(url, urlLength == 0 ? std::wcslen(url) : urlLength);
        Cracked cracked;
        if (DWORD error = Crack(text, &cracked)) {
            SetLastError(error);
            return FALSE;
        }
        Slot slots[] = {
            {&components->lpszScheme, &components->dwSchemeLength, cracked.scheme},
            {&components->lpszHostName, &components->dwHostNameLength, cracked.host},
            {&components->lpszUserName, &components->dwUserNameLength, cracked.user},
            {&components->lpszPassword, &components->dwPasswordLength, cracked.password},
            {&components->lpszUrlPath, &components->dwUrlPathLength, cracked.path},
            {&components->lpszExtraInfo, &components->dwExtraInfoLength, cracked.extra},
        };
        // Copies are prepared first, so that a too-small buffer leaves every component as it was.
        std::wstring copies[std::size(slots)];
        bool tooSmall = false;
        for (size_t i = 0; i < std::size(slots); ++i) {
            const Slot& slot = slots[i];
            // Only copy-form fields, with a non-null pointer and a non-zero length, need a
            // prepared copy. An absent part copies as an empty string.
            if (*slot.pointer == nullptr || *slot.length == 0) continue;
            if (slot.part.Present()) {
                copies[i] = std::wstring(text.substr(slot.part.at, slot.part.length));
                // Decoding runs before escaping when both flags are set.
                if (flags & ICU_DECODE) copies[i] = snapvue::PercentDecode(copies[i]);
                if (flags & ICU_ESCAPE) copies[i] = snapvue::PercentEncode(copies[i], false, false);
            }
            // *slot.length is the buffer size in characters and must also hold the NUL.
            if (*slot.length < copies[i].size() + 1) tooSmall = true;
        }
        if (tooSmall) {
            for (size_t i = 0; i < std::size(slots); ++i) {
                const Slot& slot = slots[i];
                // Only the fields that are too small get their needed size, with the NUL counted.
                // Fields that fit keep their capacities, and no buffer is written.
                if (*slot.pointer != nullptr && *slot.length != 0 &&
                    *slot.length < copies[i].size() + 1)
                    *slot.length = static_cast<DWORD>(copies[i].size() + 1);
            }
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        for (size_t i = 0; i < std::size(slots); ++i) {
            const Slot& slot = slots[i];
            // A length of 0 means the caller did not ask for this field, so its pointer is left as
            // it was.
            if (*slot.length == 0) continue;
            if (*slot.pointer == nullptr) {
                // Pointer form: into the caller's text.
                if (slot.part.Present()) {
                    *slot.pointer = const_cast<LPWSTR>(url) + slot.part.at;
                    *slot.length = static_cast<DWORD>(slot.part.length);
                } else {
                    *slot.length = 0;
                }
            } else {
                // On success the copy form reports the length without the NUL.
                copies[i].copy(*slot.pointer, copies[i].size());
                (*slot.pointer)[copies[i].size()] = L'\0';
                *slot.length = static_cast<DWORD>(copies[i].size());
            }
        }
        // The scheme number and port are set only when every field has succeeded.
        components->nScheme = cracked.number;
        components->nPort = cracked.port;
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
