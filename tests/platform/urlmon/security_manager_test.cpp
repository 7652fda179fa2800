/*
 * Checks the security manager made by CoInternetCreateSecurityManager: zones derived from scheme
 * and host, fixed default URL-action policies, and security IDs built from scheme, host and zone.
 * Given a site, the manager first asks the IInternetSecurityManager that the site offers through
 * QueryService, and falls back to its own answer when that one returns INET_E_DEFAULT_ACTION.
 * Setting a null site leaves the defaults to answer alone. The last test reaches the same class
 * through COM activation, which works only while RegisterUrlmonClasses is in effect.
 */
#include "platform/urlmon/security_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"

namespace {

using snapvue::ComPtr;

ComPtr<IInternetSecurityManager> CreateManager() {
    ComPtr<IInternetSecurityManager> manager;
    EXPECT_EQ(CoInternetCreateSecurityManager(nullptr, manager.GetAddressOf(), 0), S_OK);
    return manager;
}

// file and res are local. A host without dots is intranet, even with a port or user info. Dotted
// names, IP addresses and schemes without a host are internet.
TEST(SecurityManager, ZonesFromSchemeAndHost) {
    ComPtr<IInternetSecurityManager> manager = CreateManager();
    struct Case {
        const wchar_t* url;
        DWORD zone;
    } cases[] = {
        {L"file:///home/user/page.htm", URLZONE_LOCAL_MACHINE},
        {L"FILE://localhost/x", URLZONE_LOCAL_MACHINE},
        {L"res:///usr/lib/module.so/CLEAR", URLZONE_LOCAL_MACHINE},
        {L"http://intranet/page", URLZONE_INTRANET},
        {L"http://localhost:8080/", URLZONE_INTRANET},
        {L"https://user@server/x", URLZONE_INTRANET},
        {L"http://www.example.com/", URLZONE_INTERNET},
        {L"ftp://10.0.0.1/file", URLZONE_INTERNET},
        {L"about:blank", URLZONE_INTERNET},
        {L"mailto:someone@example.com", URLZONE_INTERNET},
        {L"htlfp:Key*C:\\f.htm*http*www.example.com/", URLZONE_INTERNET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url));
        // The 99 sentinel shows that failing calls leave the zone untouched, as the check after
        // the E_INVALIDARG cases confirms.
        DWORD zone = 99;
        EXPECT_EQ(manager->MapUrlToZone(c.url, &zone, 0), S_OK);
        EXPECT_EQ(zone, c.zone);
    }
    DWORD zone = 99;
    EXPECT_EQ(manager->MapUrlToZone(nullptr, &zone, 0), E_INVALIDARG);
    EXPECT_EQ(manager->MapUrlToZone(L"", &zone, 0), E_INVALIDARG);
    EXPECT_EQ(manager->MapUrlToZone(L"http://a/", nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(zone, 99u);
}

// An allowed action returns S_OK and any other returns S_FALSE; in both cases the policy is
// written into the buffer.
TEST(SecurityManager, DefaultPolicies) {
    ComPtr<IInternetSecurityManager> manager = CreateManager();
    const wchar_t* local = L"file:///page.htm";
    const wchar_t* intranet = L"http://intranet/";
    const wchar_t* internet = L"http://www.example.com/";
    struct Case {
        const wchar_t* url;
        DWORD action;
        DWORD policy;
    } cases[] = {
        {internet, URLACTION_ACTIVEX_RUN, URLPOLICY_ALLOW},
        {internet, URLACTION_SCRIPT_RUN, URLPOLICY_ALLOW},
        {internet, URLACTION_JAVA_PERMISSIONS, URLPOLICY_ALLOW},
        {internet, URLACTION_HTML_JAVA_RUN, URLPOLICY_ALLOW},
        {internet, URLACTION_HTML_SUBMIT_FORMS, URLPOLICY_ALLOW},
        {internet, URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, URLPOLICY_DISALLOW},
        {internet, URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY, URLPOLICY_DISALLOW},
        {internet, URLACTION_DOWNLOAD_UNSIGNED_ACTIVEX, URLPOLICY_DISALLOW},
        {intranet, URLACTION_ACTIVEX_OVERRIDE_DATA_SAFETY, URLPOLICY_DISALLOW},
        {intranet, URLACTION_DOWNLOAD_SIGNED_ACTIVEX, URLPOLICY_ALLOW},
        {local, URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, URLPOLICY_ALLOW},
        {local, URLACTION_SCRIPT_SAFE_ACTIVEX, URLPOLICY_ALLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url) + " action " + std::to_string(c.action));
        // 0xFFFF is overwritten by each call, so the policy compared below is the one the manager
        // wrote.
        DWORD policy = 0xFFFF;
        EXPECT_EQ(manager->ProcessUrlAction(c.url, c.action, reinterpret_cast<BYTE*>(&policy),
                                            sizeof policy, nullptr, 0, PUAF_NOUI, 0),
                  c.policy == URLPOLICY_ALLOW ? S_OK : S_FALSE);
        EXPECT_EQ(policy, c.policy);
    }
    // A policy buffer too small for the value is left alone; the decision still comes back.
    BYTE small[3] = {7, 7, 7};
    EXPECT_EQ(manager->ProcessUrlAction(internet, URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, small,
                                        3, nullptr, 0, 0, 0),
              S_FALSE);
    EXPECT_EQ(small[0], 7);
    // A null policy buffer is accepted; only the return code carries the decision.
    EXPECT_EQ(
        manager->ProcessUrlAction(internet, URLACTION_SCRIPT_RUN, nullptr, 0, nullptr, 0, 0, 0),
        S_OK);
    EXPECT_EQ(
        manager->ProcessUrlAction(nullptr, URLACTION_SCRIPT_RUN, nullptr, 0, nullptr, 0, 0, 0),
        E_INVALIDARG);

    // Setting custom to a non-null value and customSize to 5 shows that a not-found answer clears
    // both outputs.
    BYTE* custom = reinterpret_cast<BYTE*>(1);
    DWORD customSize = 5;
    EXPECT_EQ(manager->QueryCustomPolicy(internet, GUID_NULL, &custom, &customSize, nullptr, 0, 0),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(custom, nullptr);
    EXPECT_EQ(customSize, 0u);
}

TEST(SecurityManager, SecurityIdIsSchemeHostAndZone) {
    ComPtr<IInternetSecurityManager> manager = CreateManager();
    struct Case {
        const wchar_t* url;
        std::string id;
    } cases[] = {
        {L"http://www.example.com/a/b.htm", std::string("http:www.example.com\x03\0\0\0", 24)},
        {L"HTTPS://WWW.Example.com:444/", std::string("https:www.example.com\x03\0\0\0", 25)},
        {L"http://intranet/x", std::string("http:intranet\x01\0\0\0", 17)},
        {L"file:///home/a.htm", std::string("file:\0\0\0\0", 9)},
        {L"about:blank", std::string("about:\x03\0\0\0", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url));
        BYTE id[MAX_SIZE_SECURITY_ID];
        DWORD size = sizeof id;
        EXPECT_EQ(manager->GetSecurityId(c.url, id, &size, 0), S_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(id), size), c.id);
    }
    BYTE id[8];
    DWORD size = sizeof id;
    // An 8-byte buffer is too small, and the size is updated to the 24 bytes needed.
    EXPECT_EQ(manager->GetSecurityId(L"http://www.example.com/", id, &size, 0),
              E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(manager->GetSecurityId(L"http://a/", nullptr, &size, 0), E_INVALIDARG);
    EXPECT_EQ(manager->GetSecurityId(L"http://a/", id, nullptr, 0), E_INVALIDARG);
}

// A site whose custom manager decides about "special" URLs and defers everything else.
class CustomManager : public snapvue::ComBase<IInternetSecurityManager> {
public:
    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override {
        return INET_E_DEFAULT_ACTION;
    }
    // Sets the trusted zone only for URLs containing "special"; it defers every other URL.
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD) override {
        ++calls;
        if (!Special(url)) return INET_E_DEFAULT_ACTION;
        *zone = URLZONE_TRUSTED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR url, BYTE* id, DWORD* size,
                                            DWORD_PTR) override {
        ++calls;
        if (!Special(url)) return INET_E_DEFAULT_ACTION;
        // The ID is six bytes with no terminator, and the size tells the caller where it ends.
        std::memcpy(id, "custom", 6);
        *size = 6;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR url, DWORD, BYTE* policy, DWORD size, BYTE*,
                                               DWORD, DWORD, DWORD) override {
        ++calls;
        if (!Special(url)) return INET_E_DEFAULT_ACTION;
        DWORD value = URLPOLICY_DISALLOW;
        // The disallow policy is written only when the buffer holds at least 4 bytes.
        if (size >= 4) std::memcpy(policy, &value, 4);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                                DWORD) override {
        ++calls;
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD, LPCWSTR, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    static bool Special(LPCWSTR url) {
        return std::wstring(url).find(L"special") != std::wstring::npos;
    }
    // Counts calls to the four query methods that reach this object.
    int calls = 0;
};

// QueryService gives out the custom manager only for SID_SInternetSecurityManager, clearing the
// out pointer first.
class Site : public snapvue::ComBase<IInternetSecurityMgrSite, IServiceProvider> {
public:
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        *window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
        *object = nullptr;
        if (!IsEqualGUID(service, SID_SInternetSecurityManager)) return E_NOINTERFACE;
        return custom->QueryInterface(riid, object);
    }
    ComPtr<CustomManager> custom = snapvue::MakeComObject<CustomManager>();
};

// The 5 calls are two MapUrlToZone, one GetSecurityId and two ProcessUrlAction. The plain URLs
// were deferred, so the defaults answered with the internet zone and allow.
TEST(SecurityManager, ASitesCustomManagerIsAskedFirst) {
    auto site = snapvue::MakeComObject<Site>();
    ComPtr<IInternetSecurityManager> manager;
    ASSERT_EQ(CoInternetCreateSecurityManager(site.Get(), manager.GetAddressOf(), 0), S_OK);
    ComPtr<IInternetSecurityMgrSite> stored;
    ASSERT_EQ(manager->GetSecuritySite(stored.GetAddressOf()), S_OK);
    // The stored site must be the same COM object as the one passed in.
    EXPECT_TRUE(snapvue::IsSameObject(stored.Get(), site->Identity()));

    DWORD zone = 99;
    EXPECT_EQ(manager->MapUrlToZone(L"http://www.special.example/", &zone, 0), S_OK);
    EXPECT_EQ(zone, static_cast<DWORD>(URLZONE_TRUSTED));
    EXPECT_EQ(manager->MapUrlToZone(L"http://www.example.com/", &zone, 0), S_OK);
    EXPECT_EQ(zone, static_cast<DWORD>(URLZONE_INTERNET));

    BYTE id[64];
    DWORD size = sizeof id;
    EXPECT_EQ(manager->GetSecurityId(L"http://special/", id, &size, 0), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), size), "custom");

    DWORD policy = 0xFF;
    EXPECT_EQ(manager->ProcessUrlAction(L"http://special/", URLACTION_SCRIPT_RUN,
                                        reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_FALSE);
    EXPECT_EQ(policy, URLPOLICY_DISALLOW);
    EXPECT_EQ(manager->ProcessUrlAction(L"http://plain/", URLACTION_SCRIPT_RUN,
                                        reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_OK);
    EXPECT_EQ(policy, URLPOLICY_ALLOW);
    EXPECT_EQ(site->custom->calls, 5);

    // Without a site the defaults answer alone.
    ASSERT_EQ(manager->SetSecuritySite(nullptr), S_OK);
    // After a null site, GetSecuritySite succeeds and returns an empty pointer, and the custom
    // manager's count stays at 5.
    EXPECT_EQ(manager->GetSecuritySite(stored.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(stored);
    EXPECT_EQ(manager->MapUrlToZone(L"http://www.special.example/", &zone, 0), S_OK);
    EXPECT_EQ(zone, static_cast<DWORD>(URLZONE_INTERNET));
    EXPECT_EQ(site->custom->calls, 5);
    EXPECT_EQ(manager->GetSecuritySite(nullptr), E_INVALIDARG);
    // SetZoneMapping is not implemented by the manager itself.
    EXPECT_EQ(manager->SetZoneMapping(URLZONE_TRUSTED, L"http://x", 0), E_NOTIMPL);
}

// Activation fails until RegisterUrlmonClasses runs and fails again after UnregisterUrlmonClasses.
// A second unregister still succeeds.
TEST(SecurityManager, CreatableThroughActivationOnceRegistered) {
    snapvue::ComInitializer com;
    ComPtr<IInternetSecurityManager> manager;
    EXPECT_EQ(CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IInternetSecurityManager,
                               reinterpret_cast<void**>(manager.GetAddressOf())),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(snapvue::RegisterUrlmonClasses(), ERROR_SUCCESS);
    ASSERT_EQ(CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IInternetSecurityManager,
                               reinterpret_cast<void**>(manager.GetAddressOf())),
              S_OK);
    DWORD zone = 99;
    EXPECT_EQ(manager->MapUrlToZone(L"file:///x", &zone, 0), S_OK);
    EXPECT_EQ(zone, static_cast<DWORD>(URLZONE_LOCAL_MACHINE));
    // The manager is released before its class is unregistered.
    manager = nullptr;

    ASSERT_EQ(snapvue::UnregisterUrlmonClasses(), ERROR_SUCCESS);
    EXPECT_EQ(snapvue::UnregisterUrlmonClasses(), ERROR_SUCCESS);
    EXPECT_EQ(CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IInternetSecurityManager,
                               reinterpret_cast<void**>(manager.GetAddressOf())),
              REGDB_E_CLASSNOTREG);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(CoInternetCreateSecurityManager(nullptr, nullptr, 0), E_POINTER);
}

}  // namespace
