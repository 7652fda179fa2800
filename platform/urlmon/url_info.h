// What the HTML engine and the browser ask about URLs: a relative URL resolved against its
// document's URL, the security domain of a URL. As the platform does, the IInternetProtocolInfo
// of the base URL's handler is asked first (handlers in the order of session.h; handlers without
// IInternetProtocolInfo, or answering INET_E_DEFAULT_ACTION, pass the question on), and the
// platform's default answers when none decides.
#pragma once

#include <string>

#include "platform/urlmon/urlmon.h"

namespace snapvue {

// The handlers' buffer: results longer than this many characters (NUL included) are not taken.
inline constexpr DWORD kUrlBufferChars = 8192;

// relative resolved against base. The handler's answer wins (its text up to the first NUL;
// S_FALSE from a handler means its result did not fit and counts as a failure); otherwise
// InternetCombineUrlW(base, relative, flags) (RFC 3986, canonicalised with the ICU_* flags).
// E_INVALIDARG for a null argument or result, INET_E_INVALID_URL when the default cannot
// resolve the text (a base without scheme, say); the result is untouched on failure.
HRESULT CombineUrlThroughHandler(LPCWSTR base, LPCWSTR relative, DWORD flags, std::wstring* result);

// The handler's ParseUrl answer for action, else the default:
//   PARSE_SCHEMA          the scheme in lower case
//   PARSE_DOMAIN          the host name in lower case
//   PARSE_SECURITY_URL    the URL itself
//   PARSE_SECURITY_DOMAIN "host:port" (the port written or the scheme's default, else 0);
//                         "localhost:0" for file: URLs; "scheme:" for URLs without a host
//   PARSE_PATH_FROM_URL   the decoded local path of a file: URL
// INET_E_DEFAULT_ACTION for other actions, E_INVALIDARG for null arguments, INET_E_INVALID_URL
// when the URL does not have what the action asks for (no scheme, host or path).
HRESULT ParseUrlThroughHandler(LPCWSTR url, PARSEACTION action, DWORD flags, std::wstring* result);

}  // namespace snapvue

// The same with a caller's buffer of cchResult characters: S_OK and *pcchResult = length
// without the NUL; E_POINTER when the buffer is too small (then *pcchResult = characters needed
// with the NUL) or pcchResult is null; the errors of the functions above otherwise.
HRESULT CoInternetCombineUrl(LPCWSTR pwzBaseUrl, LPCWSTR pwzRelativeUrl, DWORD dwCombineFlags,
                             LPWSTR pszResult, DWORD cchResult, DWORD* pcchResult,
                             DWORD dwReserved);
HRESULT CoInternetParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction, DWORD dwFlags, LPWSTR pszResult,
                           DWORD cchResult, DWORD* pcchResult, DWORD dwReserved);
