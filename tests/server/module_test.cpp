// The snapvue module through the registry: its registration, the htlfp handler found under
// HKCR\PROTOCOLS\Handler\HTLFP, and the namespace handlers for http, https and ftp.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/registry/reg_key.h"
#include "platform/urlmon/binding.h"
#include "platform/urlmon/session.h"
#include "platform/win/message_queue.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "protocol/htlfp_url.h"
#include "protocol/namespace_registration.h"
#include "snapshot/snapshot_registry.h"
#include "snapvue/class_ids.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComPtr;

// Returns sentinel texts instead of failing, so one EXPECT_EQ can tell a missing key ("<no key>")
// from a key without the value ("<no value>"), as the unregistration checks below need.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
    snapvue::RegKey opened;
    std::wstring value;
    if (opened.Open(root, key.c_str()) != ERROR_SUCCESS) return L"<no key>";
    if (opened.QueryString(name, value) != ERROR_SUCCESS) return L"<no value>";
    return value;
}

// Keeps dispatching this thread's messages while the asynchronous bindings complete, and gives up
// after 20000 ms so a binding that never finishes fails the test instead of hanging it.
bool PumpUntil(const std::function<bool()>& done) {
    ULONGLONG deadline = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        // Wakes on input or after 50 ms at most, so done() is checked again at least about every
        // 50 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

// Collects what one binding reports: the MIME type from the progress notices, the body bytes in
// arrival order, and the final HRESULT and status code.
struct Client : snapvue::UrlBindingClient {
    void OnBindingProgress(ULONG code, const std::wstring& text) override {
        if (code == BINDSTATUS_MIMETYPEAVAILABLE) contentType = text;
    }
    void OnBindingData(const BYTE* bytes, size_t size) override {
        data.append(reinterpret_cast<const char*>(bytes), size);
    }
    // The code is the status the tests compare with 200 and 404; done is what PumpUntil waits on.
    void OnBindingComplete(HRESULT hr, DWORD code, const std::wstring&) override {
        done = true;
        result = hr;
        error = code;
    }
    bool done = false;
    // Starts as a failure value, so a binding that never reports completion cannot pass as S_OK.
    HRESULT result = E_UNEXPECTED;
    DWORD error = 0;
    std::string data;
    std::wstring contentType;
};

// True when the first handler the platform finds for url is this module's handler class.
bool FirstHandlerIsOurs(const std::wstring& url) {
    // ours is set on each visit, so it reflects only the handler seen when the walk ends.
    bool ours = false;
    // FirstHandlerIsOurs depends on the walk ending after the first handler, which the false
    // return below is meant to bring about; if the walk went on, ours would hold the answer of a
    // later handler.
    snapvue::ForEachProtocolHandler(url, [&](IUnknown* handler) {
        ComPtr<IInternetProtocolInfo> info;
        if (SUCCEEDED(handler->QueryInterface(IID_IInternetProtocolInfo,
                                              reinterpret_cast<void**>(info.GetAddressOf())))) {
            // size receives the length the handler reports; the buffer passed is 4 bytes, the size
            // of value.
            DWORD value = 0, size = 0;
            // Only this handler answers QUERY_CAN_NAVIGATE for any URL with 1.
            ours =
                info->QueryInfo(url.c_str(), QUERY_CAN_NAVIGATE, 0, &value, 4, &size, 0) == S_OK &&
                value == 1 &&
                info->ParseUrl(url.c_str(), PARSE_SCHEMA, 0, nullptr, 0, &size, 0) ==
                    INET_E_DEFAULT_ACTION;
        }
        return false;
    });
    return ours;
}

// Each test starts with the product module registered, and TearDown unregisters it again even when
// the test already did; a second unregistration answers S_OK, as RegistrationWritesTheHandlerKeys
// checks.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    }
    void TearDown() override { snapvue::test::UnregisterProductModule(); }

    snapvue::ComInitializer m_com;
};

// Checks every key the handler class writes under HKCR and the protocol-handler value under HKLM,
// then checks that unregistration removes all of them.
TEST_F(ModuleTest, RegistrationWritesTheHandlerKeys) {
    const std::wstring clsid = snapvue::FormatGuid(CLSID_MLFPHandler);
    const std::wstring classKey = L"CLSID\\" + clsid;
    struct Case {
        HKEY root;
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } cases[] = {
        {HKEY_CLASSES_ROOT, classKey, nullptr, L"MLFPHandler Class"},
        {HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", nullptr, L"snapvue.so"},
        {HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {HKEY_CLASSES_ROOT, classKey + L"\\ProgID", nullptr, L"Tervane.MLFPHandler.1"},
        {HKEY_CLASSES_ROOT, L"Tervane.MLFPHandler.1\\CLSID", nullptr, clsid},
        {HKEY_CLASSES_ROOT, L"Tervane.MLFPHandler\\CLSID", nullptr, clsid},
        {HKEY_CLASSES_ROOT, L"Tervane.MLFPHandler\\CurVer", nullptr, L"Tervane.MLFPHandler.1"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\HTLFP", L"CLSID", clsid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.key));
        EXPECT_EQ(ReadString(c.root, c.key, c.name), c.value);
    }
    CLSID found{};
    // Resolving the version-independent ProgID goes through its CurVer or CLSID key, so this
    // confirms that the rows above point to one another.
    EXPECT_EQ(CLSIDFromProgID(L"Tervane.MLFPHandler", &found), S_OK);
    EXPECT_TRUE(IsEqualCLSID(found, CLSID_MLFPHandler));

    // After this every case reads "<no key>", including the value rows, because their keys are
    // removed and not just emptied.
    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.key));
        EXPECT_EQ(ReadString(c.root, c.key, c.name), L"<no key>");
    }
    // The keys above the protocol's own key stay.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\PROTOCOLS\\Handler", nullptr),
              L"<no value>");
    EXPECT_EQ(snapvue::test::UnregisterProductModule(), S_OK);  // nothing left is fine
}

// Publishes a snapshot table under a new key in the module's registry and builds an htlfp URL from
// that key, the saved file's path and the original URL. A binding through the platform then has to
// reach this module's handler, which serves the saved bytes with status 200 and the text/html
// type.
TEST_F(ModuleTest, HtlfpRequestsReachTheHandlerThroughTheRegistry) {
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    snapvue::test::ProductModule module;
    ASSERT_NE(module.Registry(), nullptr);
    snapvue::test::TempDir dir;
    const std::wstring path =
        snapvue::Utf8ToWide(dir.WriteFile("page.htm", "<html>saved</html>").string());
    snapvue::SnapshotFileTablePtr table(new snapvue::SnapshotFileTable);
    // The table maps the original URL to the saved file; the entry's other two fields are left
    // empty and 0.
    table->Set(L"http://h/page.htm", snapvue::SnapshotFileEntry{path, L"", 0});
    const std::wstring key = module.Registry()->NewKey();
    ASSERT_EQ(module.Registry()->Publish(key, table.Get()), S_OK);
    const std::wstring url = snapvue::BuildHtlfpUrl(key, path, L"http://h/page.htm", L"");

    EXPECT_TRUE(FirstHandlerIsOurs(url));
    Client client;
    snapvue::UrlBinding binding;
    ASSERT_EQ(binding.Start(url.c_str(), BINDF_ASYNCHRONOUS, &client), S_OK);
    // ASSERT so that the data checks below never run against a binding that timed out.
    ASSERT_TRUE(PumpUntil([&] { return client.done; }));
    EXPECT_EQ(client.result, S_OK);
    EXPECT_EQ(client.error, 200u);
    EXPECT_EQ(client.data, "<html>saved</html>");
    EXPECT_EQ(client.contentType, L"text/html");

    // A path the snapshot does not hold is refused.
    const std::wstring other = snapvue::Utf8ToWide(dir.WriteFile("other.htm", "x").string());
    Client refused;
    snapvue::UrlBinding second;
    ASSERT_EQ(second.Start(snapvue::BuildHtlfpUrl(key, other, L"http://h/page.htm", L"").c_str(),
                           BINDF_ASYNCHRONOUS, &refused),
              S_OK);
    ASSERT_TRUE(PumpUntil([&] { return refused.done; }));
    EXPECT_EQ(refused.error, 404u);
    EXPECT_EQ(refused.data, "");
    // Withdraws the published table so it does not outlive this test.
    module.Registry()->Remove(key);
}

// NamespaceRegistration puts this module's handler first for http, https and ftp but not for file.
// Register answers S_OK the first time and S_FALSE on every later call on the same object, even
// after Unregister. Without a snapshot key the handler gives the request back, so the binding ends
// with INET_E_CANNOT_CONNECT and never touches the network.
TEST_F(ModuleTest, NamespaceHandlersForTheWebSchemes) {
    const wchar_t* urls[] = {L"http://h/page.htm", L"https://h/page.htm", L"ftp://h/file.txt"};
    // Before registration the platform's own handlers come first for all three schemes.
    for (const wchar_t* url : urls) EXPECT_FALSE(FirstHandlerIsOurs(url));
    {
        snapvue::NamespaceRegistration registration;
        EXPECT_FALSE(registration.Registered());
        EXPECT_EQ(registration.Register(), S_OK);
        EXPECT_TRUE(registration.Registered());
        EXPECT_EQ(registration.Register(), S_FALSE);  // once per viewer
        for (const wchar_t* url : urls) {
            SCOPED_TRACE(snapvue::WideToUtf8(url));
            EXPECT_TRUE(FirstHandlerIsOurs(url));
        }
        EXPECT_FALSE(FirstHandlerIsOurs(L"file:///tmp/x.htm"));

        // Without a snapshot key the handler hands the request back: no network here.
        Client client;
        snapvue::UrlBinding binding;
        ASSERT_EQ(binding.Start(L"http://h/page.htm", BINDF_ASYNCHRONOUS, &client), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return client.done; }));
        EXPECT_EQ(client.result, INET_E_CANNOT_CONNECT);

        EXPECT_EQ(registration.Unregister(), S_OK);
        for (const wchar_t* url : urls) EXPECT_FALSE(FirstHandlerIsOurs(url));
        // An object registers at most once: after Unregister it answers S_FALSE and registers
        // nothing again.
        EXPECT_EQ(registration.Register(), S_FALSE);
    }
    // A registration that fails is not tried again, and nothing is left registered.
    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    snapvue::NamespaceRegistration failing;
    EXPECT_TRUE(FAILED(failing.Register()));
    EXPECT_TRUE(failing.Registered());
    EXPECT_EQ(failing.Register(), S_FALSE);
}

// Leaving the scope without calling Unregister removes the namespace handler: the destructor
// undoes the registration.
TEST_F(ModuleTest, UnregistersAtDestruction) {
    {
        snapvue::NamespaceRegistration registration;
        ASSERT_EQ(registration.Register(), S_OK);
        EXPECT_TRUE(FirstHandlerIsOurs(L"http://h/"));
    }
    EXPECT_FALSE(FirstHandlerIsOurs(L"http://h/"));
}

// Goes through the module's exports directly, without the registry. A live class factory, and the
// objects it creates, make DllCanUnloadNow answer S_FALSE, and once all of them are released it
// answers S_OK.
TEST_F(ModuleTest, ClassObjectsAndUnloading) {
    HMODULE module = LoadLibraryW(L"snapvue.so");
    ASSERT_NE(module, nullptr);
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(CLSID_MLFPHandler, IID_IClassFactory,
                                 reinterpret_cast<void**>(factory.GetAddressOf())),
                  S_OK);
        // The factory alone is enough to keep the module from unloading.
        EXPECT_EQ(canUnload(), S_FALSE);
        ComPtr<IInternetProtocol> protocol;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol,
                                          reinterpret_cast<void**>(protocol.GetAddressOf())),
                  S_OK);
        ComPtr<IInternetProtocolRoot> root;
        EXPECT_EQ(protocol->QueryInterface(IID_IInternetProtocolRoot,
                                           reinterpret_cast<void**>(root.GetAddressOf())),
                  S_OK);  // through IInternetProtocol
    }
    // Checked after the scope, once the factory, protocol and root pointers have released their
    // objects.
    EXPECT_EQ(canUnload(), S_OK);
    void* object = nullptr;
    // IID_IUnknown is passed as a CLSID that the module does not serve, so it must answer
    // CLASS_E_CLASSNOTAVAILABLE and leave object untouched.
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    FreeLibrary(module);
}

}  // namespace
