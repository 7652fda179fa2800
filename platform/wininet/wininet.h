// The URL functions of the internet library: canonicalising (decoding, optional encoding and
// dot-segment removal), cracking into components and combining a base with a relative URL.
// They report failure through FALSE and the thread's last error (platform/win/last_error.h).
//
// Buffer protocol of the functions that write a string: on entry *length is the buffer size in
// characters. When the result and its NUL fit, it is copied and *length becomes its length
// without the NUL. Otherwise nothing is written, *length becomes the size needed in characters,
// NUL included, and the error is ERROR_INSUFFICIENT_BUFFER (a null buffer with *length 0 asks for
// the size this way).
//
// Percent-escapes: "%XX" runs are decoded as UTF-8 where they form valid UTF-8 and otherwise
// byte by byte as the Latin-1 characters U+0080..U+00FF; "%00" and malformed escapes are kept as
// they are. Encoding writes the UTF-8 bytes of a character as "%XX" with upper-case digits.
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/last_error.h"

enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
    INTERNET_SCHEME_SOCKS = 8,
    INTERNET_SCHEME_JAVASCRIPT = 9,
    INTERNET_SCHEME_VBSCRIPT = 10,
    INTERNET_SCHEME_RES = 11,
};

using INTERNET_PORT = WORD;
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_GOPHER_PORT = 70;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD INTERNET_MAX_URL_LENGTH = 2083;

// Flags of the canonicalising, cracking and combining functions.
inline constexpr DWORD ICU_ESCAPE = 0x80000000;
inline constexpr DWORD ICU_NO_ENCODE = 0x20000000;
inline constexpr DWORD ICU_DECODE = 0x10000000;
inline constexpr DWORD ICU_NO_META = 0x08000000;
inline constexpr DWORD ICU_ENCODE_SPACES_ONLY = 0x04000000;
inline constexpr DWORD ICU_BROWSER_MODE = 0x02000000;
inline constexpr DWORD ICU_ENCODE_PERCENT = 0x00001000;

inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;

// The components of a cracked URL. For each string component: a non-null pointer with a
// non-zero length is a buffer of that many characters to copy the component into; a null
// pointer with a non-zero length asks for a pointer into the cracked URL and the component's
// length; a zero length skips the component.
struct URL_COMPONENTSW {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTSW = URL_COMPONENTSW*;

// Canonicalises url into buffer (buffer protocol above). In this order:
// - without ICU_BROWSER_MODE, trailing blanks (space, tab, CR, LF) of url are dropped;
// - ICU_DECODE decodes every percent-escape (with ICU_BROWSER_MODE only before the first "?" or
//   "#");
// - unless ICU_NO_META, "." and ".." segments are removed from the path of a hierarchical URL
//   (scheme followed by "//"; a leading "/X:" drive stays the root); other URLs keep them;
// - unless ICU_NO_ENCODE, unsafe characters (controls, space, '"', '<', '>', non-ASCII) are
//   percent-encoded, only spaces with ICU_ENCODE_SPACES_ONLY, "%" too with ICU_ENCODE_PERCENT;
//   with ICU_BROWSER_MODE nothing after the first "?" or "#" is encoded.
// Backslashes are left alone. Other flags are ignored. Text without a scheme is processed the
// same way (it is never hierarchical). Errors: ERROR_INVALID_PARAMETER for a null url or length,
// or a null buffer with a non-zero length; ERROR_INTERNET_INVALID_URL for an empty url (also
// after dropping trailing blanks); ERROR_INSUFFICIENT_BUFFER; ERROR_NOT_ENOUGH_MEMORY.
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD bufferLength, DWORD flags);

// Cracks the first urlLength characters of url (0: url is NUL-terminated) into components.
// nScheme and nPort are always set: the port named in the URL, else the scheme's default (ftp
// 21, gopher 70, http 80, https 443, others 0). A hierarchical URL (scheme followed by "//") has
// an authority "user:password@host:port" ending at "/", "?", "#" (or "\" for file, ftp, http and
// https), a path from there up to "?" or "#", and extra info from that "?" or "#" to the end.
// Other URLs have no user, password or host; their path runs from after the ":". file: URLs
// also take the forms saved on Windows: "file:///C:/x" and "file://C:/x" give the path "C:/x"
// and an empty host, "file://host/share/x" the host "host" and the path "/share/x",
// "file:/tmp/x" the path "/tmp/x". A component that the URL lacks is returned as a null pointer
// (pointer form) or an empty string, with length 0. ICU_DECODE decodes and ICU_ESCAPE encodes
// (as InternetCanonicalizeUrlW without ICU_NO_ENCODE) the components copied into buffers;
// pointer-form components are always the raw text. Errors: ERROR_INVALID_PARAMETER for a null
// url or components, or dwStructSize other than sizeof(URL_COMPONENTSW);
// ERROR_INTERNET_UNRECOGNIZED_SCHEME when url does not start with a scheme of at least two
// characters and a ":" (a single letter is a drive, not a scheme); ERROR_INTERNET_INVALID_URL
// for a port that is not a decimal number up to 65535; ERROR_INSUFFICIENT_BUFFER when a buffer
// is too small: then only the lengths of the too-small components change, each to the size
// needed with its NUL.
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components);

// Resolves relative against base by RFC 3986 reference resolution (an absolute relative URL
// stands for itself; "." and ".." segments of the result are removed), then canonicalises the
// result with flags as InternetCanonicalizeUrlW does (so without ICU_NO_ENCODE spaces come out
// as "%20") into buffer (buffer protocol above). Characters that RFC 3986 does not allow in a
// URL (spaces, backslashes, "|", non-ASCII...) are carried through unchanged. For file, ftp,
// http and https results every "\" before the first "?" or "#" of base and relative counts as
// "/" and is written as "/", so that "..\x.htm" against "file:///C:/dir/page.htm" gives
// "file:///C:/x.htm". Errors: ERROR_INVALID_PARAMETER for a null base, relative or length, or a
// null buffer with a non-zero length; ERROR_INTERNET_INVALID_URL when base has no scheme or
// either string is not a URL reference (for example a port that is not a number);
// ERROR_INSUFFICIENT_BUFFER; ERROR_NOT_ENOUGH_MEMORY.
BOOL InternetCombineUrlW(LPCWSTR base, LPCWSTR relative, LPWSTR buffer, LPDWORD length,
                         DWORD flags);
