/*
 * The public entry point for URL canonicalisation: it checks the arguments, lets
 * CanonicalizeUrlText do the text work, and hands the result to CopyUrlResult.
 */
#include <new>

#include "platform/wininet/url_text.h"
#include "platform/wininet/wininet.h"

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD bufferLength, DWORD flags) {
    // A null buffer is allowed only with *bufferLength at 0, which asks for the needed size.
    if (url == nullptr || bufferLength == nullptr || (buffer == nullptr && *bufferLength != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::optional<std::wstring> result = snapvue::CanonicalizeUrlText(url, flags);
        if (!result) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        return snapvue::CopyUrlResult(*result, buffer, bufferLength);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
