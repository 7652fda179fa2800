// The security manager as the module serves it: created through the registry, told its client
// viewer, deciding ActiveX, Java and form actions and handing the rest to the platform about the
// captured address of an htlfp: URL.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/urlmon/security_manager.h"
#include "protocol/htlfp_url.h"
#include "protocol/server_obj.h"
#include "snapvue/class_ids.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::ComPtr;

// A page captured from an internet site, one from an intranet host, and a local page.
const std::wstring kInternetPage =
    snapvue::BuildHtlfpUrl(L"Kestrin1", L"/snaps/a.htm", L"http://shop.example.com/a.html", L"");
// A single-label host; the zone test expects this capture to map to URLZONE_INTRANET, while the
// dotted host above maps to URLZONE_INTERNET.
const std::wstring kIntranetPage =
    snapvue::BuildHtlfpUrl(L"Kestrin1", L"/snaps/b.htm", L"http://intranet/b.html", L"");

// Each test gets fresh registrations, a viewer with a settings root, and a manager that has no
// client yet; TearDown clears whatever client the fixture's manager was given.
class SecurityManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
        ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
        // Registers the platform classes the manager passes undecided calls to; the last-but-two
        // test unregisters them to show what remains without them.
        ASSERT_EQ(snapvue::RegisterUrlmonClasses(), ERROR_SUCCESS);
        ASSERT_EQ(CoCreateInstance(CLSID_SnapshotViewer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ISnapshotViewer7,
                                   reinterpret_cast<void**>(m_viewer.GetAddressOf())),
                  S_OK);
        // Settings need somewhere to be saved.
        snapvue::Bstr root(L"SOFTWARE\\Snapvue tests\\SnapShot");
        ASSERT_EQ(m_viewer->SetSettingsRegRoot(root.Get()), S_OK);
        m_manager = Create();
        ASSERT_TRUE(m_manager);
    }
    void TearDown() override {
        // Server yields an empty pointer when SetUp failed before a manager existed, so this skips
        // cleanly then.
        if (ComPtr<IServerObj> server = Server(m_manager.Get())) server->SetClient(nullptr);
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value; callers check the pointer themselves.
    static ComPtr<IInternetSecurityManager> Create() {
        ComPtr<IInternetSecurityManager> manager;
        EXPECT_EQ(CoCreateInstance(CLSID_SecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IInternetSecurityManager,
                                   reinterpret_cast<void**>(manager.GetAddressOf())),
                  S_OK);
        return manager;
    }
    // Returns an empty pointer for a null manager or a failed QueryInterface, which callers test
    // before use.
    static ComPtr<IServerObj> Server(IInternetSecurityManager* manager) {
        ComPtr<IServerObj> server;
        if (manager != nullptr) {
            manager->QueryInterface(IID_IServerObj,
                                    reinterpret_cast<void**>(server.GetAddressOf()));
        }
        return server;
    }

    snapvue::ComInitializer m_com;
    ComPtr<ISnapshotViewer7> m_viewer;
    ComPtr<IInternetSecurityManager> m_manager;
};

// A fill pattern for the policy buffer: a case expecting it proves the call never wrote the
// buffer.
constexpr DWORD kUntouched = 0xA5A5A5A5;

TEST_F(SecurityManagerTest, ActionsAreDecidedByTheViewersSettingsThenByTheCapturedSite) {
    ComPtr<IServerObj> server = Server(m_manager.Get());
    ASSERT_TRUE(server);
    ASSERT_EQ(server->SetClient(m_viewer.Get()), S_OK);
    struct Case {
        const char* name;
        LONG activeX;
        LONG java;
        std::wstring url;
        DWORD action;
        // Passed as the buffer size; 3 is smaller than a DWORD, and those cases expect S_OK with
        // the buffer left untouched.
        DWORD policySize;
        HRESULT result;
        DWORD policy;
    } cases[] = {
        // Decided here.
        {"activex forbidden", 0, 1, kInternetPage, URLACTION_ACTIVEX_RUN, 4, S_OK,
         URLPOLICY_DISALLOW},
        {"java forbidden", 1, 0, kInternetPage, URLACTION_JAVA_PERMISSIONS, 4, S_OK,
         URLPOLICY_DISALLOW},
        {"forms always allowed", 0, 0, kInternetPage, URLACTION_HTML_SUBMIT_FORMS_TO_INTERNET, 4,
         S_OK, URLPOLICY_ALLOW},
        // Left to the platform, about the captured site: internet sites may not override a
        // control's safety, nor download controls; an intranet host may.
        {"activex allowed, internet site", 1, 1, kInternetPage,
         URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, 4, S_FALSE, URLPOLICY_DISALLOW},
        {"activex allowed, local page", 1, 1, L"file:///snaps/a.htm",
         URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, 4, S_OK, URLPOLICY_ALLOW},
        {"download from the internet", 0, 0, kInternetPage, URLACTION_DOWNLOAD_SIGNED_ACTIVEX, 4,
         S_FALSE, URLPOLICY_DISALLOW},
        {"download from the intranet", 0, 0, kIntranetPage, URLACTION_DOWNLOAD_SIGNED_ACTIVEX, 4,
         S_OK, URLPOLICY_ALLOW},
        {"java allowed", 1, 1, kInternetPage, URLACTION_JAVA_PERMISSIONS, 4, S_OK, URLPOLICY_ALLOW},
        {"3-byte buffer, java forbidden", 1, 0, kInternetPage, URLACTION_JAVA_PERMISSIONS, 3, S_OK,
         kUntouched},
        {"3-byte buffer, form", 1, 1, kInternetPage, URLACTION_HTML_SUBMIT_FORMS, 3, S_OK,
         kUntouched},
        {"scripts", 0, 0, kInternetPage, URLACTION_SCRIPT_RUN, 4, S_OK, URLPOLICY_ALLOW},
    };
    // Both properties are set before every call, so no case depends on what an earlier case left
    // behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_viewer->SetProp(webActiveXControls, c.activeX), S_OK);
        ASSERT_EQ(m_viewer->SetProp(webJavaApplets, c.java), S_OK);
        DWORD policy = kUntouched;
        // Following the ProcessUrlAction convention, S_OK goes with an allowing policy and S_FALSE
        // with a disallowing one, as in the internet-site rows.
        EXPECT_EQ(
            m_manager->ProcessUrlAction(c.url.c_str(), c.action, reinterpret_cast<BYTE*>(&policy),
                                        c.policySize, nullptr, 0, 0, 0),
            c.result);
        EXPECT_EQ(policy, c.policy);
    }

    // Without a client ActiveX and Java count as allowed and go to the platform.
    ASSERT_EQ(m_viewer->SetProp(webActiveXControls, 0), S_OK);
    // Clearing the client returns S_FALSE here even though a client was set; SetClientNeedsAViewer
    // gets the same result with none set.
    EXPECT_EQ(server->SetClient(nullptr), S_FALSE);
    DWORD policy = kUntouched;
    EXPECT_EQ(m_manager->ProcessUrlAction(kInternetPage.c_str(), URLACTION_ACTIVEX_RUN,
                                          reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_OK);
    // ActiveX is switched off on the viewer yet the action is allowed, so the setting is read only
    // through the client.
    EXPECT_EQ(policy, URLPOLICY_ALLOW);
}

TEST_F(SecurityManagerTest, ZonesAndIdentitiesAreThoseOfTheCapturedSite) {
    struct Case {
        std::wstring url;
        DWORD zone;
    } cases[] = {
        {kInternetPage, URLZONE_INTERNET},
        {kIntranetPage, URLZONE_INTRANET},
        {L"file:///snaps/a.htm", URLZONE_LOCAL_MACHINE},  // not htlfp: passed on as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.url));
        // 99 is just a starting value, so a call that leaves zone unwritten fails the check.
        DWORD zone = 99;
        EXPECT_EQ(m_manager->MapUrlToZone(c.url.c_str(), &zone, 0), S_OK);
        EXPECT_EQ(zone, c.zone);
    }
    BYTE id[MAX_SIZE_SECURITY_ID] = {};
    DWORD size = sizeof id;
    ASSERT_EQ(m_manager->GetSecurityId(kInternetPage.c_str(), id, &size, 0), S_OK);
    // The id begins with the captured site's scheme and host; the last four bytes are left out of
    // the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), size - 4), "http:shop.example.com");
    BYTE* custom = nullptr;
    DWORD customSize = 0;
    // No custom policy is offered for the captured page, reported as ERROR_NOT_FOUND.
    EXPECT_EQ(m_manager->QueryCustomPolicy(kInternetPage.c_str(), GUID_NULL, &custom, &customSize,
                                           nullptr, 0, 0),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));

    // Both calls are left to default handling rather than decided by the manager.
    EXPECT_EQ(m_manager->SetSecuritySite(nullptr), INET_E_DEFAULT_ACTION);
    EXPECT_EQ(m_manager->SetZoneMapping(URLZONE_INTERNET, L"*.example.com", 0),
              INET_E_DEFAULT_ACTION);
}

TEST_F(SecurityManagerTest, WithoutThePlatformsManagerTheBrowserDecides) {
    // Unregistering the platform classes leaves a newly created manager with nothing to pass calls
    // to.
    ASSERT_EQ(snapvue::UnregisterUrlmonClasses(), ERROR_SUCCESS);
    ComPtr<IInternetSecurityManager> alone = Create();
    ASSERT_TRUE(alone);
    ASSERT_EQ(Server(alone.Get())->SetClient(m_viewer.Get()), S_OK);
    ASSERT_EQ(m_viewer->SetProp(webActiveXControls, 0), S_OK);
    DWORD policy = kUntouched;
    DWORD zone = 99;
    // Still decided here; everything else is left to the browser.
    EXPECT_EQ(alone->ProcessUrlAction(kInternetPage.c_str(), URLACTION_ACTIVEX_RUN,
                                      reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_OK);
    EXPECT_EQ(policy, URLPOLICY_DISALLOW);
    // policy still holds the previous call's DISALLOW, so only the returned result is meaningful
    // here.
    EXPECT_EQ(alone->ProcessUrlAction(kInternetPage.c_str(), URLACTION_SCRIPT_RUN,
                                      reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              INET_E_DEFAULT_ACTION);
    EXPECT_EQ(alone->MapUrlToZone(kInternetPage.c_str(), &zone, 0), INET_E_DEFAULT_ACTION);
    // The fixture's TearDown only clears m_manager's client, so this manager's hold on the viewer
    // is ended here.
    Server(alone.Get())->SetClient(nullptr);
}

TEST_F(SecurityManagerTest, SetClientNeedsAViewer) {
    ComPtr<IServerObj> server = Server(m_manager.Get());
    ASSERT_TRUE(server);
    auto notAViewer = snapvue::MakeComObject<viewertest::UserEvents>();
    // An object without the viewer interface is refused and not kept, so clearing afterwards still
    // finds no client and returns S_FALSE.
    EXPECT_EQ(server->SetClient(notAViewer.Get()), E_NOINTERFACE);
    EXPECT_EQ(server->SetClient(nullptr), S_FALSE);
    // Late bound, as the type library describes it.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"SetClient");
    ASSERT_EQ(server->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
}

// The viewer offers one manager, made on the first request and told the viewer is its client.
TEST_F(SecurityManagerTest, TheViewerServesOneManagerThatReadsItsSettings) {
    ComPtr<IServiceProvider> services;
    ASSERT_EQ(m_viewer->QueryInterface(IID_IServiceProvider,
                                       reinterpret_cast<void**>(services.GetAddressOf())),
              S_OK);
    ComPtr<IInternetSecurityManager> first, second;
    ComPtr<IUnknown> other;
    ASSERT_EQ(services->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                                     reinterpret_cast<void**>(first.GetAddressOf())),
              S_OK);
    ASSERT_EQ(services->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                                     reinterpret_cast<void**>(second.GetAddressOf())),
              S_OK);
    // Both requests return the same object, made on the first request.
    EXPECT_EQ(first.Get(), second.Get());
    // The service is offered only as IInternetSecurityManager; asking for IUnknown through it
    // fails.
    EXPECT_EQ(services->QueryService(SID_SInternetSecurityManager, IID_IUnknown,
                                     reinterpret_cast<void**>(other.GetAddressOf())),
              E_NOINTERFACE);

    // Turning Java off on this viewer and getting DISALLOW shows the served manager already has
    // the viewer as its client.
    ASSERT_EQ(m_viewer->SetProp(webJavaApplets, 0), S_OK);
    DWORD policy = kUntouched;
    EXPECT_EQ(first->ProcessUrlAction(kInternetPage.c_str(), URLACTION_JAVA_PERMISSIONS,
                                      reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_OK);
    EXPECT_EQ(policy, URLPOLICY_DISALLOW);

    // Siting and unsiting the viewer ends the manager's hold on it.
    ComPtr<IOleObject> object;
    ASSERT_EQ(
        m_viewer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())),
        S_OK);
    auto site = snapvue::MakeComObject<browsertest::TestSite>();
    // Unsiting ends the manager's client; with webJavaApplets still 0 the answer below becomes
    // ALLOW, as for a manager without a client in the first test.
    ASSERT_EQ(object->SetClientSite(site.Get()), S_OK);
    ASSERT_EQ(object->SetClientSite(nullptr), S_OK);
    policy = kUntouched;
    EXPECT_EQ(first->ProcessUrlAction(kInternetPage.c_str(), URLACTION_JAVA_PERMISSIONS,
                                      reinterpret_cast<BYTE*>(&policy), 4, nullptr, 0, 0, 0),
              S_OK);
    EXPECT_EQ(policy, URLPOLICY_ALLOW);
}

}  // namespace
