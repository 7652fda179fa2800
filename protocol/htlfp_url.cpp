#include "protocol/htlfp_url.h"

#include <cwchar>
#include <vector>

#include "platform/win/file.h"
#include "platform/wininet/wininet.h"

namespace snapvue {

namespace {

constexpr wchar_t kPrefix[] = L"htlfp:";
constexpr size_t kPrefixLength = 6;
constexpr DWORD kUrlBuffer = 8192;

bool IsHtlfpUrl(const std::wstring& url) {
    return url.compare(0, kPrefixLength, kPrefix) == 0;
}

void ReplaceAll(std::wstring* text, wchar_t from, wchar_t to) {
    for (wchar_t& c : *text)
        if (c == from) c = to;
}

// One canonicalising pass into a buffer of the given size; false when it fails.
bool CanonicalizeOnce(const std::wstring& url, DWORD flags, DWORD bufferSize,
                      std::wstring* result) {
    std::vector<wchar_t> buffer(bufferSize);
    DWORD length = bufferSize;
    if (!InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &length, flags)) return false;
    result->assign(buffer.data(), length);
    return true;
}

// Decodes repeatedly until a pass leaves the length unchanged; the input itself when the last
// pass fails.
std::wstring CanonicalizeCaptured(const std::wstring& url) {
    std::wstring current = url;
    for (;;) {
        std::wstring next;
        if (!CanonicalizeOnce(current, ICU_DECODE | ICU_NO_ENCODE, kUrlBuffer, &next)) return url;
        bool unchanged = next.size() == current.size();
        current = std::move(next);
        if (unchanged) return current;
    }
}

// The field "N [<< T]" between the key's "*" and the next "*" (or the end): its start, and its
// end or npos when no "*" closes it. False when the key has no "*" after it.
bool FindFileField(const std::wstring& url, size_t* start, size_t* end) {
    if (url.size() <= kPrefixLength) return false;
    size_t keyEnd = url.find(L'*', kPrefixLength);
    if (keyEnd == std::wstring::npos) return false;
    *start = keyEnd + 1;
    *end = url.find(L'*', *start);
    return true;
}

}  // namespace

std::wstring BuildHtlfpUrl(const std::wstring& key, const std::wstring& fileName,
                           const std::wstring& capturedUrl, const std::wstring& contentType) {
    std::wstring canonical = CanonicalizeCaptured(capturedUrl);
    size_t separator = canonical.find(L"://");
    size_t separatorLength = 3;
    if (separator == std::wstring::npos) {
        separator = canonical.find(L':');
        separatorLength = 1;
    }
    if (separator == std::wstring::npos) {
        separator = 0;
        separatorLength = 0;
    }

    // The file field is percent-decoded once when it is read, so a "%" of the name is written
    // escaped: a folder named "50%" or "a%41b" comes back as it was. So are "*" and "<", which
    // would otherwise end the field.
    std::wstring url = kPrefix + key + L"*";
    url.reserve(url.size() + fileName.size() + canonical.size() + 8);
    for (wchar_t c : fileName) {
        if (c == L'%')
            url += L"%25";
        else if (c == L'*')
            url += L"%2A";
        else if (c == L'<')
            url += L"%3C";
        else
            url += c;
    }
    ReplaceAll(&url, L'#', L'|');
    if (!contentType.empty()) url += L"<<" + contentType;
    url += L"*";
    url.append(canonical, 0, separator);
    url += L"*";
    std::wstring rest = canonical.substr(separator + separatorLength);
    size_t fragment = rest.rfind(L'#');
    if (fragment != std::wstring::npos) rest.erase(fragment);
    url += rest;
    return url;
}

std::wstring BuildHtlfpUrlForKey(const std::wstring& key, const std::wstring& capturedUrl) {
    return BuildHtlfpUrl(key, std::wstring(), capturedUrl, std::wstring());
}

std::wstring GetHtlfpKey(const std::wstring& url, bool force) {
    if (!force && !IsHtlfpUrl(url)) return std::wstring();
    if (url.size() <= kPrefixLength) return std::wstring();
    size_t end = url.find(L'*', kPrefixLength);
    return url.substr(kPrefixLength, end == std::wstring::npos ? end : end - kPrefixLength);
}

std::wstring GetHtlfpFileName(const std::wstring& url, bool force) {
    auto decodeOnce = [](const std::wstring& text) {
        std::wstring decoded;
        if (!CanonicalizeOnce(text, ICU_DECODE | ICU_NO_ENCODE, static_cast<DWORD>(text.size() + 8),
                              &decoded))
            decoded = text;
        ReplaceAll(&decoded, L'|', L'#');
        return decoded;
    };
    if (!force && !IsHtlfpUrl(url)) return decodeOnce(url);

    // The field ends where the written URL says: a "*" or "<" of the name was written escaped
    // and appears only once the field is decoded.
    size_t start = 0, end = 0;
    if (!FindFileField(url, &start, &end)) return std::wstring();
    // A "<<" counts only inside the field: a captured address may hold one too.
    size_t type = url.find(L"<<", start);
    if (type != std::wstring::npos && (end == std::wstring::npos || type < end)) end = type;
    if (end == std::wstring::npos) return std::wstring();
    // Decoded with the character that ends the field, so that white space ending the name is
    // not trimmed away as the end of a URL.
    const std::wstring decoded = decodeOnce(url.substr(0, end + 1));
    size_t keyEnd = decoded.find(L'*', kPrefixLength);
    if (keyEnd == std::wstring::npos || keyEnd + 1 >= decoded.size()) return std::wstring();
    return decoded.substr(keyEnd + 1, decoded.size() - keyEnd - 2);
}

std::wstring GetHtlfpContentType(const std::wstring& url, bool force) {
    if (!force && !IsHtlfpUrl(url)) return std::wstring();
    size_t start = 0, end = 0;
    if (!FindFileField(url, &start, &end)) return std::wstring();
    size_t type = url.find(L"<<", start);
    if (type == std::wstring::npos || (end != std::wstring::npos && type > end))
        return std::wstring();
    type += 2;
    return url.substr(type, end == std::wstring::npos ? end : end - type);
}

HRESULT DecodeHtlfpUrl(std::wstring* url) {
    if (url == nullptr) return E_POINTER;
    if (!IsHtlfpUrl(*url)) return S_OK;

    std::wstring result;
    size_t first = url->find(L'*', kPrefixLength);
    size_t second = first == std::wstring::npos ? first : url->find(L'*', first + 1);
    if (second != std::wstring::npos) result = url->substr(second + 1);
    for (size_t at = 0; (at = result.find(L'*', at)) != std::wstring::npos; at += 3)
        result.replace(at, 1, L"://");

    if (result.starts_with(L"file://") && (result.back() == L'\\' || result.back() == L'/')) {
        std::wstring decoded;
        if (CanonicalizeOnce(result, ICU_DECODE | ICU_NO_ENCODE | ICU_BROWSER_MODE, kUrlBuffer,
                             &decoded) &&
            !decoded.empty() && decoded.size() - 1 > 7) {
            // "file:///tmp/x/" names the POSIX path "/tmp/x".
            std::wstring path = decoded.substr(7, decoded.size() - 1 - 7);
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                result.pop_back();
        }
    }
    *url = std::move(result);
    return S_OK;
}

std::wstring GetCapturedUrl(const std::wstring& url) {
    std::wstring captured = url;
    if (FAILED(DecodeHtlfpUrl(&captured))) return std::wstring();
    return captured;
}

std::wstring RebuildHtlfpUrl(const std::wstring& url, const std::wstring& contentType, bool force) {
    if (!force && !IsHtlfpUrl(url)) return std::wstring();
    return BuildHtlfpUrl(GetHtlfpKey(url, force), GetHtlfpFileName(url, force), GetCapturedUrl(url),
                         contentType);
}

std::wstring GetSecurityDomain(const std::wstring& url) {
    std::wstring captured = GetCapturedUrl(url);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = 1;  // pointer form
    if (!InternetCrackUrlW(captured.c_str(), 0, 0, &parts)) return std::wstring();
    if (parts.nScheme == INTERNET_SCHEME_FILE) return L"localhost:0";
    if (parts.lpszHostName == nullptr || parts.dwHostNameLength == 0) return std::wstring();
    std::wstring domain(parts.lpszHostName, parts.dwHostNameLength);
    domain += L":" + std::to_wstring(parts.nPort);
    return domain;
}

bool IsSnapshotUrl(const wchar_t* url) {
    if (url == nullptr) return false;
    return !GetHtlfpKey(url, false).empty();
}

bool IsHtlfpFileNameEmpty(const std::wstring& url) {
    return GetHtlfpFileName(url, false).empty();
}

}  // namespace snapvue
