/*
 * Implements the default URL security manager and its COM class registration. Every query method
 * first hands the call to a custom manager fetched from the security site. It falls back to the
 * built-in rules only when that manager answers INET_E_DEFAULT_ACTION. The built-in rules are
 * ZoneOf, which maps a URL to a zone, and PolicyFor, which maps an action and a zone to allow or
 * disallow. GetSecurityId and ProcessUrlAction both derive their answers from ZoneOf. The site and
 * custom manager are the only shared state; a mutex guards them, and each call reads them through
 * Custom().
 */
#include "platform/urlmon/security_manager.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/base/utf8.h"
#include "platform/com/class_registration.h"
#include "platform/urlmon/url_parts.h"

namespace snapvue {
namespace {

// file: and res: are decided on the scheme alone, before any host parsing.
DWORD ZoneOf(const std::wstring& url) {
    std::wstring scheme = UrlScheme(url);
    if (scheme == L"file" || scheme == L"res") return URLZONE_LOCAL_MACHINE;
    std::wstring host;
    // The host decides between intranet and internet: a host "server" maps to intranet and "a.b"
    // to internet. A URL without a scheme or with no parseable host maps to internet.
    if (!scheme.empty() && UrlHostAndPort(url, &host, nullptr)) {
        return host.find(L'.') == std::wstring::npos ? URLZONE_INTRANET : URLZONE_INTERNET;
    }
    return URLZONE_INTERNET;
}

// The checks run in order, and the first match wins. URLZONE_UNTRUSTED refuses everything. The
// three override-safety actions are refused outside the local machine. Download actions are
// refused only in the internet zone, so a download in the intranet zone is allowed.
DWORD PolicyFor(DWORD action, DWORD zone) {
    if (zone == URLZONE_UNTRUSTED) return URLPOLICY_DISALLOW;
    bool overridesSafety = action == URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY ||
                           action == URLACTION_ACTIVEX_OVERRIDE_DATA_SAFETY ||
                           action == URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY;
    if (overridesSafety && zone != URLZONE_LOCAL_MACHINE) return URLPOLICY_DISALLOW;
    bool download = action >= URLACTION_DOWNLOAD_MIN && action <= URLACTION_DOWNLOAD_MAX;
    if (download && zone == URLZONE_INTERNET) return URLPOLICY_DISALLOW;
    return URLPOLICY_ALLOW;
}

class InternetSecurityManager : public ComBase<IInternetSecurityManager> {
public:
    // The service lookup runs before the lock is taken, so a site that calls back into this
    // manager cannot deadlock. A site without IServiceProvider, or with no such service, leaves
    // the custom manager empty.
    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite* pSite) override {
        ComPtr<IInternetSecurityManager> custom;
        ComPtr<IServiceProvider> provider;
        if (pSite != nullptr &&
            SUCCEEDED(pSite->QueryInterface(IID_IServiceProvider,
                                            reinterpret_cast<void**>(provider.GetAddressOf())))) {
            provider->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                                   reinterpret_cast<void**>(custom.GetAddressOf()));
        }
        // The previous site and manager move into these locals and are released after the lock
        // scope ends, when the method returns, so no Release runs under m_mutex.
        ComPtr<IInternetSecurityMgrSite> oldSite;
        ComPtr<IInternetSecurityManager> oldCustom;
        {
            std::lock_guard lock(m_mutex);
            oldSite = std::exchange(m_site, ComPtr<IInternetSecurityMgrSite>(pSite));
            oldCustom = std::exchange(m_custom, custom);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite** ppSite) override {
        if (ppSite == nullptr) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        return m_site.CopyTo(ppSite);
    }

    // Arguments are checked before the custom manager is asked, so it never sees a null or empty
    // URL.
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR pwszUrl, DWORD* pdwZone,
                                           DWORD dwFlags) override {
        if (pwszUrl == nullptr || pwszUrl[0] == L'\0' || pdwZone == nullptr) return E_INVALIDARG;
        if (ComPtr<IInternetSecurityManager> custom = Custom()) {
            HRESULT hr = custom->MapUrlToZone(pwszUrl, pdwZone, dwFlags);
            if (hr != INET_E_DEFAULT_ACTION) return hr;
        }
        try {
            *pdwZone = ZoneOf(pwszUrl);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR pwszUrl, BYTE* pbSecurityId,
                                            DWORD* pcbSecurityId, DWORD_PTR dwReserved) override {
        if (pwszUrl == nullptr || pwszUrl[0] == L'\0' || pbSecurityId == nullptr ||
            pcbSecurityId == nullptr) {
            return E_INVALIDARG;
        }
        if (ComPtr<IInternetSecurityManager> custom = Custom()) {
            HRESULT hr = custom->GetSecurityId(pwszUrl, pbSecurityId, pcbSecurityId, dwReserved);
            if (hr != INET_E_DEFAULT_ACTION) return hr;
        }
        try {
            std::wstring url = pwszUrl;
            std::wstring scheme = UrlScheme(url);
            std::wstring host;
            // The identifier text is "<scheme>:" plus the host for any scheme but file. A file
            // URL, or a URL with no host, yields just "<scheme>:".
            std::wstring site = scheme + L":";
            if (scheme != L"file" && UrlHostAndPort(url, &host, nullptr)) site += host;
            std::string bytes = WideToUtf8(site);
            DWORD zone = ZoneOf(url);
            // UTF-8 bytes plus four zone bytes: "http:a.b" (8 bytes) in zone 3 needs 12. When the
            // buffer is smaller, only the needed size is written back.
            DWORD needed = static_cast<DWORD>(bytes.size() + sizeof zone);
            if (*pcbSecurityId < needed) {
                *pcbSecurityId = needed;
                return E_NOT_SUFFICIENT_BUFFER;
            }
            std::memcpy(pbSecurityId, bytes.data(), bytes.size());
            // Little-endian regardless of the host's byte order: zone 3 is stored as 03 00 00 00.
            BYTE zoneBytes[4] = {static_cast<BYTE>(zone), static_cast<BYTE>(zone >> 8),
                                 static_cast<BYTE>(zone >> 16), static_cast<BYTE>(zone >> 24)};
            std::memcpy(pbSecurityId + bytes.size(), zoneBytes, sizeof zoneBytes);
            *pcbSecurityId = needed;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR pwszUrl, DWORD dwAction, BYTE* pPolicy,
                                               DWORD cbPolicy, BYTE* pContext, DWORD cbContext,
                                               DWORD dwFlags, DWORD dwReserved) override {
        if (pwszUrl == nullptr || pwszUrl[0] == L'\0') return E_INVALIDARG;
        if (ComPtr<IInternetSecurityManager> custom = Custom()) {
            HRESULT hr = custom->ProcessUrlAction(pwszUrl, dwAction, pPolicy, cbPolicy, pContext,
                                                  cbContext, dwFlags, dwReserved);
            if (hr != INET_E_DEFAULT_ACTION) return hr;
        }
        try {
            DWORD policy = PolicyFor(dwAction, ZoneOf(pwszUrl));
            // The policy is written only into a buffer of at least four bytes. A smaller or null
            // buffer still gets the result through the return value.
            if (pPolicy != nullptr && cbPolicy >= sizeof policy) {
                std::memcpy(pPolicy, &policy, sizeof policy);
            }
            // Callers can tell the outcome from the HRESULT alone: S_OK means allowed, and S_FALSE
            // means disallowed.
            return policy == URLPOLICY_ALLOW ? S_OK : S_FALSE;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR pwszUrl, REFGUID guidKey, BYTE** ppPolicy,
                                                DWORD* pcbPolicy, BYTE* pContext, DWORD cbContext,
                                                DWORD dwReserved) override {
        if (pwszUrl == nullptr || pwszUrl[0] == L'\0' || ppPolicy == nullptr ||
            pcbPolicy == nullptr) {
            return E_INVALIDARG;
        }
        if (ComPtr<IInternetSecurityManager> custom = Custom()) {
            HRESULT hr = custom->QueryCustomPolicy(pwszUrl, guidKey, ppPolicy, pcbPolicy, pContext,
                                                   cbContext, dwReserved);
            if (hr != INET_E_DEFAULT_ACTION) return hr;
        }
        *ppPolicy = nullptr;
        *pcbPolicy = 0;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }

    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override {
        return E_NOTIMPL;
    }

private:
    // Returns a copy taken under the lock, so the caller holds its own reference while calling out
    // without the mutex. A concurrent SetSecuritySite cannot free it mid-call.
    ComPtr<IInternetSecurityManager> Custom() {
        std::lock_guard lock(m_mutex);
        return m_custom;
    }

    std::mutex m_mutex;
    ComPtr<IInternetSecurityMgrSite> m_site;
    ComPtr<IInternetSecurityManager> m_custom;
};

}  // namespace

// The class is registered with the module name only, as the server of
// CLSID_InternetSecurityManager.
LONG RegisterUrlmonClasses() {
    return RegisterInprocClass(CLSID_InternetSecurityManager, L"InternetSecurityManager",
                               kUrlmonModuleName, L"Both");
}

LONG UnregisterUrlmonClasses() {
    return UnregisterInprocClass(CLSID_InternetSecurityManager);
}

// The table is built once on first use; it lists only the security manager class.
HRESULT GetUrlmonClassObject(REFCLSID clsid, REFIID riid, void** object) {
    static const ClassTableEntry kClasses[] = {
        ClassEntry<InternetSecurityManager>(CLSID_InternetSecurityManager),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue

HRESULT CoInternetCreateSecurityManager(IServiceProvider* pSP, IInternetSecurityManager** ppSM,
                                        DWORD /*dwReserved*/) {
    if (ppSM == nullptr) return E_POINTER;
    *ppSM = nullptr;
    snapvue::ComPtr<snapvue::InternetSecurityManager> manager =
        snapvue::MakeComObject<snapvue::InternetSecurityManager>();
    if (!manager) return E_OUTOFMEMORY;
    snapvue::ComPtr<IInternetSecurityMgrSite> site;
    // The service provider is used only when it also exposes IInternetSecurityMgrSite; otherwise
    // the manager starts with no site or custom manager.
    if (pSP != nullptr &&
        SUCCEEDED(pSP->QueryInterface(IID_IInternetSecurityMgrSite,
                                      reinterpret_cast<void**>(site.GetAddressOf())))) {
        manager->SetSecuritySite(site.Get());
    }
    *ppSM = manager.Detach();
    return S_OK;
}
