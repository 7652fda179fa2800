/*
 * Resolves and parses URLs by first asking the protocol handlers for the URL through
 * IInternetProtocolInfo, and falls back to built-in answers. AskHandlers stops at the first
 * handler that answers anything but INET_E_DEFAULT_ACTION. Only when no handler decides do
 * CombineUrlThroughHandler and ParseUrlThroughHandler run DefaultCombine (InternetCombineUrlW) or
 * DefaultParse (the url_parts helpers). CoInternetCombineUrl and CoInternetParseUrl put those
 * results into caller buffers through CopyOut, and allocation failures become E_OUTOFMEMORY.
 */
#include "platform/urlmon/url_info.h"

#include <cwchar>
#include <new>
#include <vector>

#include "platform/urlmon/session.h"
#include "platform/urlmon/url_parts.h"
#include "platform/wininet/wininet.h"

namespace snapvue {
namespace {

// Asks each handler's IInternetProtocolInfo through ask until one decides.
template <class Ask>
HRESULT AskHandlers(LPCWSTR url, Ask ask, std::wstring* result) {
    // Stays INET_E_DEFAULT_ACTION when no handler exposes IInternetProtocolInfo or every handler
    // defers, which tells the callers to use the default.
    HRESULT answer = INET_E_DEFAULT_ACTION;
    std::vector<wchar_t> buffer(kUrlBufferChars);
    // The callback returns true to pass the question to the next handler and false once one has
    // decided.
    ForEachProtocolHandler(url, [&](IUnknown* handler) {
        ComPtr<IInternetProtocolInfo> info;
        if (FAILED(handler->QueryInterface(IID_IInternetProtocolInfo,
                                           reinterpret_cast<void**>(info.GetAddressOf())))) {
            return true;
        }
        // Cleared for each handler so that a previous handler's text cannot leak into this one's,
        // which is read up to its first NUL.
        buffer.assign(kUrlBufferChars, L'\0');
        DWORD resultSize = 0;
        HRESULT hr = ask(info.Get(), buffer.data(), kUrlBufferChars, &resultSize);
        if (hr == INET_E_DEFAULT_ACTION) return true;
        answer = hr;
        // The reported size is ignored; the text is taken up to the first NUL, at most
        // kUrlBufferChars characters.
        if (hr == S_OK) result->assign(buffer.data(), wcsnlen(buffer.data(), kUrlBufferChars));
        return false;
    });
    if (answer == S_FALSE) answer = E_FAIL;  // the answer did not fit
    return answer;
}

// The platform's own resolution (RFC 3986, then canonicalised with the caller's flags).
HRESULT DefaultCombine(LPCWSTR base, LPCWSTR relative, DWORD flags, std::wstring* result) {
    std::vector<wchar_t> buffer(kUrlBufferChars);
    DWORD length = kUrlBufferChars;
    // On ERROR_INSUFFICIENT_BUFFER, length holds the size needed, so the buffer is grown once and
    // the call is repeated.
    if (!InternetCombineUrlW(base, relative, buffer.data(), &length, flags)) {
        if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) {
            return GetLastError() == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)
                       ? E_OUTOFMEMORY
                       : INET_E_INVALID_URL;
        }
        buffer.resize(length);
        if (!InternetCombineUrlW(base, relative, buffer.data(), &length, flags)) {
            return INET_E_INVALID_URL;
        }
    }
    // On success, length counts the characters written without the NUL.
    result->assign(buffer.data(), length);
    return S_OK;
}

HRESULT DefaultParse(const std::wstring& url, PARSEACTION action, std::wstring* result) {
    std::wstring scheme = UrlScheme(url);
    std::wstring host;
    int port = 0;
    switch (action) {
        case PARSE_SCHEMA:
            if (scheme.empty()) return INET_E_INVALID_URL;
            *result = scheme;
            return S_OK;
        case PARSE_DOMAIN:
            if (!UrlHostAndPort(url, &host, nullptr)) return INET_E_INVALID_URL;
            *result = host;
            return S_OK;
        case PARSE_SECURITY_URL:
            *result = url;
            return S_OK;
        case PARSE_SECURITY_DOMAIN:
            if (scheme.empty()) return INET_E_INVALID_URL;
            if (scheme == L"file") {
                *result = L"localhost:0";
            } else if (UrlHostAndPort(url, &host, &port)) {
                *result = host + L":" + std::to_wstring(port);
            } else {
                *result = scheme + L":";
            }
            return S_OK;
        case PARSE_PATH_FROM_URL:
            return FileUrlToPath(url, result) ? S_OK : INET_E_INVALID_URL;
        default:
            return INET_E_DEFAULT_ACTION;
    }
}

// For "abc", chars 4 gives S_OK with *count 3. Chars 3 or a null buffer gives E_POINTER with
// *count 4, the size to retry with. A failed hr passes through and count is left untouched.
HRESULT CopyOut(HRESULT hr, const std::wstring& text, LPWSTR buffer, DWORD chars, DWORD* count) {
    if (FAILED(hr)) return hr;
    if (text.size() + 1 > chars || buffer == nullptr) {
        *count = static_cast<DWORD>(text.size() + 1);
        return E_POINTER;
    }
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    *count = static_cast<DWORD>(text.size());
    return S_OK;
}

}  // namespace

HRESULT CombineUrlThroughHandler(LPCWSTR base, LPCWSTR relative, DWORD flags,
                                 std::wstring* result) {
    if (base == nullptr || relative == nullptr || result == nullptr) return E_INVALIDARG;
    try {
        std::wstring combined;
        HRESULT hr = AskHandlers(
            base,
            [&](IInternetProtocolInfo* info, LPWSTR buffer, DWORD chars, DWORD* size) {
                return info->CombineUrl(base, relative, flags, buffer, chars, size, 0);
            },
            &combined);
        // A handler's failure is returned as is; the platform combines only when every handler
        // deferred.
        if (hr == INET_E_DEFAULT_ACTION) hr = DefaultCombine(base, relative, flags, &combined);
        if (SUCCEEDED(hr)) *result = std::move(combined);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ParseUrlThroughHandler(LPCWSTR url, PARSEACTION action, DWORD flags, std::wstring* result) {
    if (url == nullptr || result == nullptr) return E_INVALIDARG;
    try {
        std::wstring parsed;
        HRESULT hr = AskHandlers(
            url,
            [&](IInternetProtocolInfo* info, LPWSTR buffer, DWORD chars, DWORD* size) {
                return info->ParseUrl(url, action, flags, buffer, chars, size, 0);
            },
            &parsed);
        // Same order as combining: a handler's decision, failure included, wins over the default
        // parse.
        if (hr == INET_E_DEFAULT_ACTION) hr = DefaultParse(url, action, &parsed);
        if (SUCCEEDED(hr)) *result = std::move(parsed);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue

HRESULT CoInternetCombineUrl(LPCWSTR pwzBaseUrl, LPCWSTR pwzRelativeUrl, DWORD dwCombineFlags,
                             LPWSTR pszResult, DWORD cchResult, DWORD* pcchResult,
                             DWORD /*dwReserved*/) {
    // Checked first because CopyOut writes the count on both its success path and its too-small
    // path.
    if (pcchResult == nullptr) return E_POINTER;
    try {
        std::wstring text;
        HRESULT hr =
            snapvue::CombineUrlThroughHandler(pwzBaseUrl, pwzRelativeUrl, dwCombineFlags, &text);
        return snapvue::CopyOut(hr, text, pszResult, cchResult, pcchResult);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoInternetParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction, DWORD dwFlags, LPWSTR pszResult,
                           DWORD cchResult, DWORD* pcchResult, DWORD /*dwReserved*/) {
    if (pcchResult == nullptr) return E_POINTER;
    try {
        std::wstring text;
        HRESULT hr = snapvue::ParseUrlThroughHandler(pwzUrl, ParseAction, dwFlags, &text);
        return snapvue::CopyOut(hr, text, pszResult, cchResult, pcchResult);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
