// MLFPHandler::CombineUrl: relative links inside a snapshot page resolve to the htlfp URLs of
// the saved files that stand for them.
#include <sys/stat.h>

#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/wininet/wininet.h"
#include "protocol/htlfp_url.h"
#include "protocol/mlfp_handler.h"
#include "snapshot/snapshot_registry.h"

namespace snapvue {
namespace {

constexpr DWORD kCombineChars = 8192;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// True when a file: address names an existing file that is not a directory.
bool NamesExistingFile(const std::wstring& fileUrl) {
    std::wstring path = fileUrl.substr(7);  // after "file://"
    DWORD length = kCombineChars;
    std::vector<wchar_t> decoded(kCombineChars);
    if (InternetCanonicalizeUrlW(path.c_str(), decoded.data(), &length,
                                 ICU_DECODE | ICU_NO_ENCODE | ICU_NO_META)) {
        path.assign(decoded.data(), length);
    }
    struct stat info {};
    return !path.empty() && stat(WideToUtf8(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// InternetCombineUrlW into a string; false when the addresses cannot be combined.
bool Combine(const std::wstring& base, const std::wstring& relative, DWORD flags,
             std::wstring* result) {
    std::vector<wchar_t> buffer(kCombineChars);
    DWORD length = kCombineChars;
    if (!InternetCombineUrlW(base.c_str(), relative.c_str(), buffer.data(), &length, flags)) {
        return false;
    }
    result->assign(buffer.data(), length);
    return true;
}

}  // namespace

HRESULT MLFPHandler::CombineUrl(LPCWSTR pwzBaseUrl, LPCWSTR pwzRelativeUrl, DWORD dwCombineFlags,
                                LPWSTR pwzResult, DWORD cchResult, DWORD* pcchResult,
                                DWORD /*dwReserved*/) {
    if (pwzBaseUrl == nullptr || pwzRelativeUrl == nullptr || pwzResult == nullptr ||
        pcchResult == nullptr) {
        return E_POINTER;
    }
    try {
        if (m_snapshotKey.empty()) m_snapshotKey = GetHtlfpKey(pwzBaseUrl, true);

        std::wstring base = GetCapturedUrl(pwzBaseUrl);
        // A folder address needs its separator for links to resolve inside it; a page address
        // must not get one, or its links would resolve below the page.
        if (StartsWith(base, L"file://") && !base.empty() && base.back() != L'\\' &&
            !NamesExistingFile(base)) {
            base += L'\\';
        }

        std::wstring combined;
        if (!Combine(base, pwzRelativeUrl, dwCombineFlags, &combined)) return E_FAIL;
        std::wstring target = combined;
        bool fileAddress = false;
        if (StartsWith(combined, L"file://")) {
            std::vector<wchar_t> decoded(kCombineChars);
            DWORD length = kCombineChars;
            if (InternetCanonicalizeUrlW(combined.c_str(), decoded.data(), &length,
                                         ICU_DECODE | ICU_NO_ENCODE)) {
                target.assign(decoded.data(), length);
            }
            fileAddress = true;
        }

        SetPassThroughAddress(target == base ? target : std::wstring());

        SnapshotFileTablePtr table;
        if (!m_snapshotKey.empty()) table = m_registry.Lookup(m_snapshotKey);
        if (table) {
            auto mapSaved = [&](const std::wstring& address) {
                const SnapshotFileEntry* entry = table->Find(address);
                if (entry == nullptr || base.find(address) != std::wstring::npos) return false;
                target = BuildHtlfpUrl(m_snapshotKey, entry->filePath, address, L"");
                return true;
            };
            bool mapped = mapSaved(target);
            if (!mapped && !fileAddress) {
                std::wstring escaped;
                bool replaced = false;
                for (wchar_t c : target) {
                    if (c == L' ') {
                        escaped += L"%20";
                        replaced = true;
                    } else {
                        escaped += c;
                    }
                }
                if (replaced) {
                    target = escaped;
                    mapped = mapSaved(target);
                }
            }
            if (!mapped) {
                BOOL offline = FALSE;
                m_registry.GetOffline(m_snapshotKey, &offline);
                if (offline) {
                    target.clear();
                } else if (!IsSnapshotUrl(target.c_str())) {
                    const size_t dot = target.rfind(L'.');
                    if (dot != std::wstring::npos && target.size() - dot == 4 &&
                        EndsWithIgnoringCase(target, L".htc")) {
                        target = BuildHtlfpUrlForKey(m_snapshotKey, base);
                    } else if (const SnapshotFileEntry* page = table->Find(base);
                               page != nullptr && !page->baseUrl.empty()) {
                        std::wstring rebased;
                        if (Combine(page->baseUrl, pwzRelativeUrl, dwCombineFlags, &rebased)) {
                            target = rebased;
                        }
                    }
                }
            }
        }

        // Counted in bytes of two per character, as callers of this handler have always sized
        // them: a buffer that passes holds the text with room to spare.
        const ULONGLONG needed = 2ull * target.size() + 2;
        if (cchResult < needed) return S_FALSE;
        std::wmemcpy(pwzResult, target.c_str(), target.size() + 1);
        *pcchResult = static_cast<DWORD>(needed);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
