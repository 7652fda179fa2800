/*
 * Wraps the platform's security manager. ActiveX, Java and form-submission actions may be decided
 * locally from the client viewer's properties. Every forwarded call first rewrites its URL through
 * CapturedAddress inside a try block that turns std::bad_alloc into E_OUTOFMEMORY, since an
 * exception must not leave a COM method.
 */
#include "protocol/security_manager.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/com/activation.h"
#include "protocol/htlfp_url.h"

namespace snapvue {
namespace {

// The address the platform is asked about; a null URL stays null so that it judges it.
class CapturedAddress {
public:
    explicit CapturedAddress(LPCWSTR url) {
        if (url == nullptr) return;
        m_text = GetCapturedUrl(url);
        // m_valid separates a null input from an empty captured string, so Get gives null only for
        // a null URL.
        m_valid = true;
    }
    LPCWSTR Get() const { return m_valid ? m_text.c_str() : nullptr; }

private:
    std::wstring m_text;
    bool m_valid = false;
};

// Inclusive at both ends: an action equal to low or high counts.
bool InRange(DWORD action, DWORD low, DWORD high) {
    return action >= low && action <= high;
}

// Policy buffers of 3 bytes or less are left to the platform.
constexpr DWORD kLargestUndecidedPolicy = 3;

// Copies the DWORD byte by byte, so pPolicy needs no alignment; callers use it only when cbPolicy
// exceeds 3, which means the buffer holds the 4 bytes written.
void StorePolicy(BYTE* policy, DWORD value) {
    std::memcpy(policy, &value, sizeof value);
}

}  // namespace

// The HRESULT is ignored: an empty m_default is the only trace of a failure.
SecurityManager::SecurityManager() {
    CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IInternetSecurityManager,
                     reinterpret_cast<void**>(m_default.GetAddressOf()));
}

HRESULT SecurityManager::SetClient(IUnknown* pClient) {
    // Released first, so a null client or a failed QueryInterface leaves none, and Allowed answers
    // 1 from then on.
    m_client.Reset();
    if (pClient == nullptr) return S_FALSE;
    return pClient->QueryInterface(IID_ISnapshotViewer,
                                   reinterpret_cast<void**>(m_client.GetAddressOf()));
}

LONG SecurityManager::Allowed(SSVProps prop) {
    LONG allowed = 1;
    // GetProp's result is ignored; if the call leaves the value untouched, the default 1 stands
    // and the action is allowed.
    if (m_client) m_client->GetProp(prop, &allowed);
    return allowed;
}

HRESULT SecurityManager::ProcessUrlAction(LPCWSTR pwszUrl, DWORD dwAction, BYTE* pPolicy,
                                          DWORD cbPolicy, BYTE* pContext, DWORD cbContext,
                                          DWORD dwFlags, DWORD dwReserved) {
    bool roomForPolicy = pPolicy != nullptr && cbPolicy > kLargestUndecidedPolicy;
    // A property of 0 with a null or small buffer, or any nonzero property, falls through to the
    // default manager rather than answering allowed. For example, action 0x1200 with property 0
    // and cbPolicy 4 gives DISALLOW, while the same action with cbPolicy 2 is forwarded.
    if (InRange(dwAction, URLACTION_ACTIVEX_MIN, URLACTION_ACTIVEX_MAX)) {
        if (Allowed(webActiveXControls) == 0 && roomForPolicy) {
            StorePolicy(pPolicy, URLPOLICY_DISALLOW);
            return S_OK;
        }
    } else if (InRange(dwAction, URLACTION_JAVA_MIN, URLACTION_JAVA_MAX)) {
        if (Allowed(webJavaApplets) == 0 && roomForPolicy) {
            StorePolicy(pPolicy, URLPOLICY_DISALLOW);
            return S_OK;
        }
    } else if (InRange(dwAction, URLACTION_HTML_SUBMIT_FORMS,
                       URLACTION_HTML_SUBMIT_FORMS_TO_INTERNET) &&
               roomForPolicy) {
        StorePolicy(pPolicy, URLPOLICY_ALLOW);
        return S_OK;
    }
    // Checked only after the local decisions, so those answers stand even without a default
    // manager.
    if (!m_default) return INET_E_DEFAULT_ACTION;
    try {
        CapturedAddress address(pwszUrl);
        return m_default->ProcessUrlAction(address.Get(), dwAction, pPolicy, cbPolicy, pContext,
                                           cbContext, dwFlags, dwReserved);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SecurityManager::MapUrlToZone(LPCWSTR pwszUrl, DWORD* pdwZone, DWORD dwFlags) {
    if (!m_default) return INET_E_DEFAULT_ACTION;
    try {
        CapturedAddress address(pwszUrl);
        return m_default->MapUrlToZone(address.Get(), pdwZone, dwFlags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SecurityManager::GetSecurityId(LPCWSTR pwszUrl, BYTE* pbSecurityId, DWORD* pcbSecurityId,
                                       DWORD_PTR dwReserved) {
    if (!m_default) return INET_E_DEFAULT_ACTION;
    try {
        CapturedAddress address(pwszUrl);
        return m_default->GetSecurityId(address.Get(), pbSecurityId, pcbSecurityId, dwReserved);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SecurityManager::QueryCustomPolicy(LPCWSTR pwszUrl, REFGUID guidKey, BYTE** ppPolicy,
                                           DWORD* pcbPolicy, BYTE* pContext, DWORD cbContext,
                                           DWORD dwReserved) {
    if (!m_default) return INET_E_DEFAULT_ACTION;
    try {
        CapturedAddress address(pwszUrl);
        return m_default->QueryCustomPolicy(address.Get(), guidKey, ppPolicy, pcbPolicy, pContext,
                                            cbContext, dwReserved);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// These four never reach the default manager, even when it exists.
HRESULT SecurityManager::SetSecuritySite(IInternetSecurityMgrSite*) {
    return INET_E_DEFAULT_ACTION;
}

HRESULT SecurityManager::GetSecuritySite(IInternetSecurityMgrSite**) {
    return INET_E_DEFAULT_ACTION;
}

HRESULT SecurityManager::SetZoneMapping(DWORD, LPCWSTR, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

HRESULT SecurityManager::GetZoneMappings(DWORD, IEnumString**, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

}  // namespace snapvue
