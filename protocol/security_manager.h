// SecurityManager: the URL security manager the hosted browser consults for snapshot pages. It
// decides ActiveX and Java actions from the client viewer's webActiveXControls and
// webJavaApplets properties and allows form submission; every other question goes to the
// platform's default security manager, asked about the captured address of an htlfp: URL (so
// zones and policies are those of the site the page was captured from). Other URLs pass
// unchanged.
//
// Answers INET_E_DEFAULT_ACTION where it has no default manager to ask (its creation failed),
// and for SetSecuritySite, GetSecuritySite, SetZoneMapping and GetZoneMappings. Without a
// client ActiveX and Java actions count as allowed. Apartment-threaded.
#pragma once

#include "platform/com/dual_interface.h"
#include "platform/urlmon/urlmon.h"
#include "protocol/server_obj.h"
#include "snapvue/snapshot_viewer_interfaces.h"

namespace snapvue {

class SecurityManager final : public ComBase<IInternetSecurityManager, DualInterface<IServerObj>> {
public:
    // Creates the default manager by its class (CLSID_InternetSecurityManager); may stay empty.
    SecurityManager();

    // ---- IServerObj --------------------------------------------------------------------------
    // Releases the kept client; S_FALSE for null; else keeps pClient's ISnapshotViewer and
    // returns the QueryInterface result.
    HRESULT STDMETHODCALLTYPE SetClient(IUnknown* pClient) override;

    // ---- IInternetSecurityManager ------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite* pSite) override;
    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite** ppSite) override;
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR pwszUrl, DWORD* pdwZone, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR pwszUrl, BYTE* pbSecurityId,
                                            DWORD* pcbSecurityId, DWORD_PTR dwReserved) override;
    // ActiveX actions (0x1200..0x13FF) then Java actions (0x1C00..0x1CFF): a client property of
    // 0 with a policy buffer of more than 3 bytes stores URLPOLICY_DISALLOW, S_OK. Form
    // submission (0x1601..0x1603) with such a buffer stores URLPOLICY_ALLOW, S_OK. The rest goes
    // to the default manager with the captured address.
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR pwszUrl, DWORD dwAction, BYTE* pPolicy,
                                               DWORD cbPolicy, BYTE* pContext, DWORD cbContext,
                                               DWORD dwFlags, DWORD dwReserved) override;
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR pwszUrl, REFGUID guidKey, BYTE** ppPolicy,
                                                DWORD* pcbPolicy, BYTE* pContext, DWORD cbContext,
                                                DWORD dwReserved) override;
    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD dwZone, LPCWSTR lpszPattern,
                                             DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD dwZone, IEnumString** ppenumString,
                                              DWORD dwFlags) override;

    bool HasDefaultManager() const { return static_cast<bool>(m_default); }

private:
    // 1 unless the client answers the property with 0.
    LONG Allowed(SSVProps prop);

    ComPtr<IInternetSecurityManager> m_default;
    ComPtr<ISnapshotViewer> m_client;
};

}  // namespace snapvue
